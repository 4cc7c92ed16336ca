#pragma once
// Money amounts are doubles rounded to four decimals by this one routine.

// x rounded to 4 decimals, halves away from zero on the double-precision product x * 10000.
// Throws std::domain_error when that product is not finite or does not fit 64 bits.
double lamTron4(double x);
