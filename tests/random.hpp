// The tests' one source of made-up input: a small linear congruential
// generator, giving the same numbers on every system and in every run.
#pragma once

struct random_numbers {
    unsigned state;

    // The next number, from 0 to 65535.
    unsigned next()
    {
        state = state * 1103515245 + 12345;
        return state >> 16;
    }

    // The next number below N.
    unsigned below(unsigned n) { return next() % n; }
};
