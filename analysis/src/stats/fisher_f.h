#pragma once

// The F distribution's quantile for Feldt's interval of alpha, computed from
// +, -, *, / and sqrt alone in a fixed order, so that it is the same bits on
// every platform (the C libraries' exp and log are not correctly rounded and
// differ between them). docs/item-analysis.md states the method.
namespace vorlan::analysis::fisher_f {

// e^x and the natural logarithm, to about one unit in the last place.
double exp(double x);
double log(double x);

// The x with P(F <= x) = p for F with d1 and d2 degrees of freedom.
double quantile(double p, double d1, double d2);

}  // namespace vorlan::analysis::fisher_f
