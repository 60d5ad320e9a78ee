/* led.h - tiny LED driver for the example firmware */
#ifndef LED_H
#define LED_H

#include <stdint.h>

void led_init(uint32_t pin);
void led_set(int on);
void led_toggle(void);
int led_state(void);
void led_blink(unsigned int times);

#endif
