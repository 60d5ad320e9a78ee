/* other.h - what other.c gives main.c. */
int count_up(int n);
