/* symbols.h - what data.c uses of other.c */
int bump(void);
