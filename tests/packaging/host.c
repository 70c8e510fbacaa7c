/* A host of the installed library: the two-item model and a chained order,
 * each checked exactly, and the header's version against the one the build
 * system found (when it says). Exits non-zero on any difference. */
#include <stdint.h>
#include <stdio.h>

#include <vorlan.h>

static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "wrong: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    /* two items correlated 0.5 in one group, one pass of iteration */
    double r[9] = {1, 0.5, 0, 0.5, 1, 0, 0, 0, 0}, alpha = 0, omega = 0;
    const int32_t ind[2] = {1, 2}, ni = 2, nf = 1, niter = 1;
    mimm_(r, ind, &ni, &nf, &niter, &alpha, &omega);
    check(alpha == 0x1.555556p-1, "alpha");
    check(omega == 0x1.89d89ep-1, "omega");

    const double c[16] = {1, 0.2, 0.6, 0.1, 0.2, 1, 0.3, 0.5,
                          0.6, 0.3, 1, 0.4, 0.1, 0.5, 0.4, 1};
    const int32_t n = 4;
    int32_t ord[4] = {0, 0, 0, 0}, ifirst = 0;
    ordr_(c, ord, &n, &ifirst);
    check(ord[0] == 3 && ord[1] == 1 && ord[2] == 2 && ord[3] == 4 && ifirst == 3, "order");

    check(VORLAN_VERSION == VORLAN_VERSION_MAJOR * 10000 + VORLAN_VERSION_MINOR * 100 +
                               VORLAN_VERSION_PATCH, "VORLAN_VERSION");
#ifdef EXPECTED_VERSION_MAJOR
    check(VORLAN_VERSION_MAJOR == EXPECTED_VERSION_MAJOR &&
          VORLAN_VERSION_MINOR == EXPECTED_VERSION_MINOR &&
          VORLAN_VERSION_PATCH == EXPECTED_VERSION_PATCH, "header version against the package's");
#endif
    if (failures == 0) printf("ok: vorlan %d.%d.%d\n", VORLAN_VERSION_MAJOR,
                              VORLAN_VERSION_MINOR, VORLAN_VERSION_PATCH);
    return failures != 0;
}
