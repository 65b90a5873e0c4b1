/*
 * A C99 program calling libvorn_surface: a one-dimensional double well
 * V(x) = (x^2 - 1)^2 + 0.2 x sampled on 81 points has two minima and one
 * saddle; the text holds them, and a short buffer is refused with status 5
 * and the size the text needs.
 */
#include "vorn_surface.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define POINTS 81

static int count(const char *text, const char *word)
{
    int n = 0;
    for (const char *p = strstr(text, word); p != NULL; p = strstr(p + 1, word)) {
        ++n;
    }
    return n;
}

int main(void)
{
    double x[POINTS];
    double v[POINTS];
    int sizes[1] = {POINTS};
    long long size = 0;
    char msg[257];
    char small[8];
    vorn_surface_options_t options = {VORN_SURFACE_EXIT_FAR_EDGE, VORN_SURFACE_DEFAULT_EXIT_NECK, 0, 0.0, 0.0};
    for (int i = 0; i < POINTS; ++i) {
        x[i] = -2.0 + 4.0 * i / (POINTS - 1);
        v[i] = (x[i] * x[i] - 1.0) * (x[i] * x[i] - 1.0) + 0.2 * x[i];
    }
    if (vorn_analyse_surface(1, sizes, x, "x", v, NULL, NULL, NULL, NULL, &options, NULL, 0, &size,
                             (int)sizeof msg, msg) != 0 || size <= 1) {
        fprintf(stderr, "size query failed: %s\n", msg);
        return 1;
    }
    char *text = malloc((size_t)size);
    if (text == NULL ||
        vorn_analyse_surface(1, sizes, x, "x", v, NULL, NULL, NULL, NULL, &options, text, size, &size,
                             (int)sizeof msg, msg) != 0) {
        fprintf(stderr, "analysis failed: %s\n", msg);
        return 1;
    }
    /* Two minima (each with a depth), one saddle (with its joins). */
    if (count(text, "\"depth\"") != 2 || count(text, "\"joins\"") != 1) {
        fprintf(stderr, "unexpected analysis:\n%s\n", text);
        return 1;
    }
    free(text);
    if (vorn_analyse_surface(1, sizes, x, "x", v, NULL, NULL, NULL, NULL, &options, small, (long long)sizeof small,
                             &size, (int)sizeof msg, msg) != 5 || size <= (long long)sizeof small || small[0] != '\0') {
        fprintf(stderr, "a short buffer was not refused\n");
        return 1;
    }
    return 0;
}
