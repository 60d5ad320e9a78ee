/* counter.h - wrapping tick counter */
#ifndef COUNTER_H
#define COUNTER_H

#include <stdint.h>

void counter_reset(void);
uint32_t counter_step(void);
uint32_t counter_get(void);
void counter_set_step(uint32_t step);
/* counter_clamp reads counter_limit on every step, so a new limit applies from the next
   counter_step. */
extern uint32_t counter_limit;
extern uint32_t counter_wraps;

#endif
