// The exponentials of the start estimate: exp(−(u − c)²·half) for a run of points.
//
// The estimate needs no correctly rounded exponential, only one that gives the same
// bits on every processor, and the C library's, one call per point, took a quarter of
// its time. These run as vectors, with the same result in every lane and clone, and
// are within a few units in the last place of the true value for exponents from −700
// to 0. Below −700 (where the estimate takes the exponential as 0) the values mean
// nothing and are not to be read; nothing there is undefined, for any input.
#pragma once

void GaussExponentials(const double* u, int count, double c, double half, double* out);

// e^t for one t from −700 to 0, by the same method: the same bits as GaussExponentials
// gives for the same exponent.
double GaussExponential(double t);
