/* main.c - a producer and a consumer of readings, and a task that watches
 * the heap, on the kernel. */
#include "kernel.h"

struct reading {
    uint32_t tick;
    float value;
};

static struct k_queue *readings;
static uint32_t produced, consumed, lost;
static float running_mean;
uint32_t watchdog_kicks;

/* Returns (n mod 17) times 0.5 plus a phase that grows by 0.25 per call. For n = 3 on the first
   call this is 1.5 + 0.25 = 1.75. */
static float sample(uint32_t n)
{
    static float phase;
    phase += 0.25f;
    return (float)(n % 17u) * 0.5f + phase;
}

static void producer(void *arg)
{
    (void)arg;
    for (;;) {
        struct reading r = {k_ticks(), sample(produced)};
        if (k_queue_send(readings, &r))
            produced++;
        else
            lost++;
        k_delay(5);
    }
}

static void consumer(void *arg)
{
    (void)arg;
    struct reading r;
    for (;;) {
        /* Drains every waiting reading before sleeping. With a send every 5 ticks and a drain
           every 20, about four readings wait at a time, within the queue's 8. */
        while (k_queue_receive(readings, &r)) {
            consumed++;
            /* An exponential moving average that moves a sixteenth of the way toward each new
               value. */
            running_mean += (r.value - running_mean) / 16.0f;
        }
        k_delay(20);
    }
}

static void monitor(void *arg)
{
    static size_t lowest_free = (size_t)-1;
    (void)arg;
    for (;;) {
        size_t now = k_free_bytes();
        if (now < lowest_free)
            lowest_free = now;
        watchdog_kicks++;
        k_delay(100);
    }
}

int main(void)
{
    readings = k_queue_create(8, sizeof(struct reading));
    k_task_create(producer, 0, 2, "producer");
    k_task_create(consumer, 0, 1, "consumer");
    k_task_create(monitor, 0, 3, "monitor");
    k_start();
    return 0;
}
