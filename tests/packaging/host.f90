! A Fortran host of the installed library through the vorlan module: the
! two-item model, a chained order, a rearrangement, a reflection and the
! proportionality coefficients with spare given as a plain constant, each
! checked. Stops with a non-zero code on any difference.
program host
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_double
  use vorlan
  implicit none
  integer(c_int32_t) :: ind(1, 2) = reshape([1, 2], [1, 2]), ni = 2, nf = 1, niter = 1
  integer(c_int32_t) :: n = 4, ifirst = 0, ord(4), list(1) = [2], nlist = 1
  real(c_double) :: r(3, 3) = 0, alpha(1), omega(1), c(4, 4), c0(4, 4)
  integer :: failures = 0

  r(1:2, 1:2) = reshape([1d0, 0.5d0, 0.5d0, 1d0], [2, 2])
  call mimm(r, ind, ni, nf, niter, alpha, omega)
  call check(alpha(1) == real(2.0 / 3.0, c_double), 'alpha')
  call check(omega(1) == real(10.0 / 13.0, c_double), 'omega')
  call resid(r, ind, ni, nf)
  call check(r(1, 1) == 0 .and. r(1, 2) == r(2, 1) .and. abs(r(1, 2) + 0.125d0) < 1d-6, 'resid')

  c0 = reshape([1d0, .2d0, .6d0, .1d0,  .2d0, 1d0, .3d0, .5d0, &
                .6d0, .3d0, 1d0, .4d0,  .1d0, .5d0, .4d0, 1d0], [4, 4])
  c = c0
  call ordr(c, ord, n, ifirst)
  call check(all(ord == [3, 1, 2, 4]) .and. ifirst == 3, 'ordr')
  call rrdr(c, ord, n, n)
  call check(all(c == c0(ord, ord)), 'rrdr')
  call rflt(c, list, nlist, n)
  call check(c(1, 2) == -c0(3, 1) .and. c(2, 2) == 1 .and. c(2, 3) == -c0(1, 2), 'rflt')
  call prop(c, 0, n, 1, 100)
  call check(all(c == transpose(c)) .and. c(3, 3) == 1 .and. abs(c(1, 2)) <= 1, 'prop')

  if (failures > 0) error stop 1
  print '(a)', 'ok'
contains
  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(*), intent(in) :: what
    if (.not. ok) then
      print '(2a)', 'wrong: ', what
      failures = failures + 1
    end if
  end subroutine check
end program host
