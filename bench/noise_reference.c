/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The band noise of --noise written as plainly as C allows, for timing
   beside the program: splitmix64 bits, Box-Muller Gaussians and a band-pass
   of four biquads (fourth-order Butterworth high- and low-pass 250 Hz either
   side of the tone), in double, one sample after another, as 16-bit samples
   to standard output.
   Usage: noise_reference SECONDS [TONE_HZ] > /dev/null */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct {
  double b0, b1, b2, a1, a2, z1, z2;
} biquad;

static uint64_t state = 1;

static uint64_t next_bits(void) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

static double gaussian(void) {
  static int has_spare = 0;
  static double spare = 0;
  if (has_spare) {
    has_spare = 0;
    return spare;
  }
  double u1 = ((double)(next_bits() >> 11) + 0.5) * 0x1.0p-53;
  double u2 = (double)(next_bits() >> 11) * 0x1.0p-53;
  double radius = sqrt(-2 * log(u1));
  spare = radius * sin(2 * M_PI * u2);
  has_spare = 1;
  return radius * cos(2 * M_PI * u2);
}

static void design(biquad *f, double corner, double q, int high) {
  double w = 2 * M_PI * corner / 44100, alpha = sin(w) / (2 * q), c = cos(w), a0 = 1 + alpha;
  double side = high ? (1 + c) / 2 : (1 - c) / 2;
  f->b0 = side / a0;
  f->b1 = (high ? -(1 + c) : (1 - c)) / a0;
  f->b2 = side / a0;
  f->a1 = -2 * c / a0;
  f->a2 = (1 - alpha) / a0;
  f->z1 = f->z2 = 0;
}

static double run(biquad *f, double x) {
  double y = f->b0 * x + f->z1;
  f->z1 = f->b1 * x - f->a1 * y + f->z2;
  f->z2 = f->b2 * x - f->a2 * y;
  return y;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: noise_reference SECONDS [TONE_HZ]\n");
    return 2;
  }
  long samples = (long)(atof(argv[1]) * 44100);
  double tone = argc > 2 ? atof(argv[2]) : 600;
  const double q[2] = {0.54119610014619701, 1.3065629648763766};
  biquad sections[4];
  for (int i = 0; i < 2; ++i) {
    design(&sections[2 * i], tone - 250, q[i], 1);
    design(&sections[2 * i + 1], tone + 250, q[i], 0);
  }
  int16_t block[4096];
  int used = 0;
  for (long i = 0; i < samples; ++i) {
    double x = 1000 * gaussian();
    for (int s = 0; s < 4; ++s) x = run(&sections[s], x);
    block[used++] = (int16_t)lrint(x);
    if (used == 4096) {
      fwrite(block, sizeof block[0], (size_t)used, stdout);
      used = 0;
    }
  }
  fwrite(block, sizeof block[0], (size_t)used, stdout);
  return 0;
}
