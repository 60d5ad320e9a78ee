/* A Cortex-M4F with 256 KiB of flash at 0x08000000 and 64 KiB of RAM. */
ENTRY(Reset_Handler)
MEMORY
{
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 256K
    RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}
SECTIONS
{
    .text : { KEEP(*(.vectors)) *(.text .text.*) *(.rodata .rodata.*) _sidata = ALIGN(4); } > FLASH
    .data : AT(_sidata) { _sdata = .; *(.data .data.*) _edata = ALIGN(4); } > RAM
    .bss : { _sbss = .; *(.bss .bss.* COMMON) _ebss = ALIGN(4); } > RAM
    _estack = ORIGIN(RAM) + LENGTH(RAM);
    /DISCARD/ : { *(.ARM.exidx*) }
}
