/* A C host of the analysis library, as docs/core.md shows it: a correlation
 * matrix in, the report's alphas, omegas and JSON out, and an error read
 * back. Compiled as C, so that the header stays valid C. Exits non-zero on
 * any difference. */
#include <stdio.h>
#include <string.h>

#include <vorlan_analysis.h>

int main(void)
{
    const double r[16] = {1.0, 0.5, 0.3, 0.2, 0.5, 1.0, 0.25, 0.1, 0.3, 0.25, 1.0, 0.4, 0.2, 0.1, 0.4, 1.0};
    const char* names[4] = {"a", "b", "c", "d"};
    vorlan_error* err = NULL;
    vorlan_input* in = vorlan_input_matrix(r, 4, names, NULL, &err);
    if (in == NULL) {
        fprintf(stderr, "input: %s\n", vorlan_error_message(err));
        return 1;
    }
    vorlan_result* res = vorlan_run(in, "report", "{\"groups\": \"x=a,b,y=c,d\", \"niter\": 0}", &err);
    if (res == NULL) {
        fprintf(stderr, "run: %s\n", vorlan_error_message(err));
        return 1;
    }
    const double* alpha = NULL;
    const double* omega = NULL;
    int64_t rows = 0, cols = 0;
    int failures = 0;
    if (vorlan_result_array(res, "alpha", &alpha, &rows, &cols, NULL) != VORLAN_OK || rows != 2 || cols != 1) ++failures;
    if (vorlan_result_array(res, "omega", &omega, &rows, &cols, NULL) != VORLAN_OK || rows != 2) ++failures;
    /* Two items correlated 0.5: alpha is 2/3 in single precision. */
    if (failures == 0 && alpha[0] != (double)(2.0f / 3.0f)) ++failures;
    if (failures == 0) printf("alpha %.9g %.9g, omega %.9g %.9g\n", alpha[0], alpha[1], omega[0], omega[1]);
    if (strstr(vorlan_result_json(res), "\"composites_observed\"") == NULL) ++failures;
    vorlan_result_free(res);

    /* A bad option: a status, the key at fault and one line. */
    res = vorlan_run(in, "report", "{\"groups\": \"x=a,b\", \"niter\": 1000000}", &err);
    if (res != NULL || vorlan_error_status(err) != VORLAN_USAGE || strcmp(vorlan_error_argument(err), "niter") != 0)
        ++failures;
    else
        printf("error: %s\n", vorlan_error_message(err));
    vorlan_error_free(err);
    vorlan_input_free(in);
    printf("%s (core %s)\n", failures == 0 ? "ok" : "FAILED", vorlan_analysis_version());
    return failures != 0;
}
