/* data.c - global data of each kind that nm letters D, R or B, beside the
 * kinds that get no DEF: file-local, weak and thread-local variables. */
#include "symbols.h"

int counter_limit = 10;                  /* initialised: .data */
int counter_wraps;                       /* zero-initialised: .bss */
const char build_tag[] = "v1.2";         /* read-only: .rodata */
int *const limit_ptr = &counter_limit;   /* relocated read-only: .data.rel.ro in a PIE */
int kept_over_reset __attribute__((section(".noinit"))); /* not cleared at start */
__attribute__((weak)) int tuning = 3;    /* weak */

static int count = 1;                    /* file-local; other.c has its own */
static int seen;                         /* file-local, zero-initialised */
static const int table[4] = {1, 2, 3, 4}; /* file-local, read-only */

#ifdef WITH_TLS
__thread int thread_errors = 1;          /* .tdata: an offset in each thread's block */
__thread int thread_depth;               /* .tbss */
#endif

#ifdef __AVR__
int eeprom_setting __attribute__((section(".eeprom"))) = 7;  /* EEPROM, at 0x810000 */
const char greeting[] __attribute__((progmem)) = "hi";       /* in flash, among the code */
#else
/* A constructor's entry under a global name. (The AVR tools' nm letters
 * such an entry T, newer ones D, so the AVR build has none.) */
static void start_hook(void) { seen++; }
__attribute__((section(".init_array"), used)) void (*const start_hook_entry)(void) = start_hook;
#endif

int main(void)
{
    volatile int pick = 1;               /* keeps the file-local ones */
    count += pick;
    seen += table[pick & 3];
    volatile int sum = count + seen + build_tag[pick] + *limit_ptr + tuning;
    sum += kept_over_reset + counter_wraps + bump();
#ifdef WITH_TLS
    sum += thread_errors + thread_depth++;
#endif
#ifdef __AVR__
    sum += eeprom_setting + (int)(unsigned)(const void *)greeting;
#endif
    return sum == 42;
}
