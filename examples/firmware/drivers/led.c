/* led.c - drives one LED on a made-up GPIO port.
 * The register addresses below are invented for this example. */
#include "led.h"

#define GPIO_BASE   0x40010800u
#define GPIO_MODE   (*(volatile uint32_t *)(GPIO_BASE + 0x00u))
#define GPIO_OUT    (*(volatile uint32_t *)(GPIO_BASE + 0x0Cu))
#define GPIO_SET    (*(volatile uint32_t *)(GPIO_BASE + 0x10u))
#define GPIO_CLR    (*(volatile uint32_t *)(GPIO_BASE + 0x14u))

static uint32_t led_mask;          /* file-local, zero-initialised */
static int led_is_on;              /* file-local, zero-initialised */

/* on/off pattern shown by led_blink(), one entry per half period */
static const uint8_t blink_pattern[8] = { 1, 0, 1, 0, 1, 1, 0, 0 };

void led_init(uint32_t pin)
{
    led_mask = 1u << pin;
    GPIO_MODE |= led_mask;
    GPIO_CLR = led_mask;
    led_is_on = 0;
}

void led_set(int on)
{
    if (on) {
        GPIO_SET = led_mask;
    } else {
        GPIO_CLR = led_mask;
    }
    led_is_on = on ? 1 : 0;
}

void led_toggle(void)
{
    led_set(!led_is_on);
}

int led_state(void)
{
    return (GPIO_OUT & led_mask) != 0u;
}

void led_blink(unsigned int times)
{
    unsigned int i;

    for (i = 0u; i < 2u * times; i++) {
        led_set(blink_pattern[i % 8u]);
    }
}
