// placeholder: guarded maths wrappers
float fxSqrt(float x) { return sqrt(max(x, 0.0)); }
