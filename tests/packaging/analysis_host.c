/* A host of the installed analysis library: the report of a CSV file with
 * its groups (argv[1], argv[2]: "@FILE" or "name=items,..."), each group's
 * alpha printed on a line of its own, and the header's version against the
 * library's and against the one the build system found (when it says).
 * Exits non-zero on any failure or difference. */
#include <stdio.h>
#include <string.h>

#include <vorlan_analysis.h>

#define TEXT(x) #x
#define VERSION_TEXT(a, b, c) TEXT(a) "." TEXT(b) "." TEXT(c)

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILE GROUPS\n", argv[0]);
        return 2;
    }
    int failures = 0;
    if (strcmp(vorlan_analysis_version(), VERSION_TEXT(VORLAN_ANALYSIS_VERSION_MAJOR, VORLAN_ANALYSIS_VERSION_MINOR,
                                                       VORLAN_ANALYSIS_VERSION_PATCH)) != 0) {
        fprintf(stderr, "wrong: the library is %s\n", vorlan_analysis_version());
        ++failures;
    }
#ifdef EXPECTED_VERSION
    if (strcmp(vorlan_analysis_version(), EXPECTED_VERSION) != 0) {
        fprintf(stderr, "wrong: the package found is %s\n", EXPECTED_VERSION);
        ++failures;
    }
#endif
    vorlan_error* err = NULL;
    vorlan_input* in = vorlan_input_file(argv[1], NULL, &err);
    /* The groups as a JSON string: the argument holds no quote or backslash. */
    char options[4096];
    if (in == NULL || strpbrk(argv[2], "\"\\") != NULL ||
        snprintf(options, sizeof options, "{\"groups\": \"%s\"}", argv[2]) >= (int)sizeof options) {
        fprintf(stderr, "input: %s\n", err ? vorlan_error_message(err) : "bad groups");
        return 1;
    }
    vorlan_result* res = vorlan_run(in, "report", options, &err);
    if (res == NULL) {
        fprintf(stderr, "run: %s\n", vorlan_error_message(err));
        return 1;
    }
    const double* alpha = NULL;
    int64_t rows = 0, cols = 0;
    if (vorlan_result_array(res, "alpha", &alpha, &rows, &cols, &err) != 0) {
        fprintf(stderr, "alpha: %s\n", vorlan_error_message(err));
        return 1;
    }
    for (int64_t g = 0; g < rows; ++g) printf("%.17g\n", alpha[g]);
    vorlan_result_free(res);
    vorlan_input_free(in);
    return failures != 0;
}
