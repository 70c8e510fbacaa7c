! vorlan: explicit interfaces to the six routines for Fortran hosts.
!
! Compile this file with your program (it makes vorlan.mod) and write
! `use vorlan`: calls such as `call mimm(r, ind, ni, nf, niter, alpha, omega)`
! then reach the library's mimm_ with every argument checked at compile
! time, its type, its kind and the count. The arrays are assumed-size, so a
! matrix is passed as the whole array, r(n, n) or r(n*n), column-major as
! Fortran keeps it. Integers are 32-bit (default integer with gfortran),
! reals double precision. See vorlan.h for what each argument means.
module vorlan
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_double
  implicit none
  private
  public :: mimm, resid, ordr, rrdr, rflt, prop

  interface
    ! Multiple-indicator model: composites of the item groups ind(g,1)..ind(g,2),
    ! alpha, niter communality iterations, omega. r has order ni + nf.
    subroutine mimm(r, ind, ni, nf, niter, alpha, omega) bind(C, name = 'mimm_')
      import :: c_int32_t, c_double
      real(c_double), intent(inout) :: r(*)
      integer(c_int32_t), intent(in) :: ind(*)
      integer(c_int32_t), intent(in) :: ni, nf, niter
      real(c_double), intent(out) :: alpha(*), omega(*)
    end subroutine mimm

    ! Residual item correlations of the matrix mimm left, same ind, ni, nf.
    subroutine resid(r, ind, ni, nf) bind(C, name = 'resid_')
      import :: c_int32_t, c_double
      real(c_double), intent(inout) :: r(*)
      integer(c_int32_t), intent(in) :: ind(*)
      integer(c_int32_t), intent(in) :: ni, nf
    end subroutine resid

    ! Chained order of the n variables of r; ifirst = 0 asks for the
    ! variable with the largest row sum of squares and receives it.
    subroutine ordr(r, ord, n, ifirst) bind(C, name = 'ordr_')
      import :: c_int32_t, c_double
      real(c_double), intent(in) :: r(*)
      integer(c_int32_t), intent(out) :: ord(*)
      integer(c_int32_t), intent(in) :: n
      integer(c_int32_t), intent(inout) :: ifirst
    end subroutine ordr

    ! Rearranges the leading nord x nord block of r(n, n) to ord(1..nord).
    subroutine rrdr(r, ord, nord, n) bind(C, name = 'rrdr_')
      import :: c_int32_t, c_double
      real(c_double), intent(inout) :: r(*)
      integer(c_int32_t), intent(in) :: ord(*)
      integer(c_int32_t), intent(in) :: nord, n
    end subroutine rrdr

    ! Reflects the variables list(1..nlist) of r(n, n).
    subroutine rflt(r, list, nlist, n) bind(C, name = 'rflt_')
      import :: c_int32_t, c_double
      real(c_double), intent(inout) :: r(*)
      integer(c_int32_t), intent(in) :: list(*)
      integer(c_int32_t), intent(in) :: nlist, n
    end subroutine rflt

    ! Coefficients of proportionality of the rows of r(n, n), to the power
    ! ipow/100. spare is never read: any variable or constant of any type
    ! and rank will do (it is assumed-type, assumed-rank for that reason).
    subroutine prop(r, spare, n, mode, ipow) bind(C, name = 'prop_')
      import :: c_int32_t, c_double
      real(c_double), intent(inout) :: r(*)
      type(*), intent(in) :: spare(..)
      integer(c_int32_t), intent(in) :: n, mode, ipow
    end subroutine prop
  end interface
end module vorlan
