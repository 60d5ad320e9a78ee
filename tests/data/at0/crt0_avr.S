; Start-up code of an AVR firmware: the vector table at the start of
; flash, then the reset code, which clears the zero register, sets the
; stack and calls main.
        .section .vectors,"ax",@progbits
        .global vectors
vectors:
        rjmp    reset
        rjmp    bad_interrupt
        rjmp    bad_interrupt
        rjmp    bad_interrupt

        .text
reset:
        clr     r1
        out     0x3f, r1
        ldi     r28, 0xff
        ldi     r29, 0x08
        out     0x3e, r29
        out     0x3d, r28
        rcall   main
halt:
        rjmp    halt

bad_interrupt:
        rjmp    vectors
