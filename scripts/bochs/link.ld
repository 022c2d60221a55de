/* The harness at 1 MiB, where the multiboot loader puts it. */
ENTRY(_start)
SECTIONS {
  . = 0x100000;
  _image_start = .;
  .text : { *(.text.boot) *(.text*) }
  .rodata : { *(.rodata*) }
  .data : { *(.data*) }
  _load_end = .;
  .bss : { *(.bss*) *(COMMON) }
  _bss_end = .;
  /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}
