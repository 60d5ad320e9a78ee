/* counter.c - a counter that wraps at a configurable limit */
#include "counter.h"

uint32_t counter_limit = 10u;      /* initialised data */
uint32_t counter_wraps;            /* zero-initialised */
static uint32_t counter_value;     /* file-local, zero-initialised */
static uint32_t counter_step_size = 1u; /* file-local, initialised */

__attribute__((noinline))
static uint32_t counter_clamp(uint32_t v)
{
    /* A value at or above counter_limit restarts at 0, not at the remainder, and counts one wrap:
       with limit 10 and step 3, 9 + 3 = 12 gives 0. */
    if (v >= counter_limit) {
        counter_wraps++;
        v = 0u;
    }
    return v;
}

void counter_reset(void)
{
    counter_value = 0u;
    counter_wraps = 0u;
}

uint32_t counter_step(void)
{
    uint32_t next = counter_value + counter_step_size;
    counter_value = counter_clamp(next);
    return counter_value;
}

uint32_t counter_get(void)
{
    return counter_value;
}

void counter_set_step(uint32_t step)
{
    /* A step of 0 is taken as 1, so each counter_step still moves the value. */
    if (step == 0u) {
        step = 1u;
    }
    counter_step_size = step;
}
