/* A multiboot image that goes to 64-bit mode on its own: identity-mapped first GiB, x87, SSE
   and the AVX-512 register state enabled (XCR0 = x87 | SSE | AVX | opmask | ZMM), then
   harness_main. Bochs's Linux guests cannot use AVX at all (its XSAVE sizes disagree), so the
   kernels are checked on the bare machine. */
    .set MB_MAGIC, 0x1BADB002
    .set MB_FLAGS, 0x00010003
    .section .text.boot, "ax"
    .code32
    .globl _start
mbheader:
    .long MB_MAGIC
    .long MB_FLAGS
    .long -(MB_MAGIC + MB_FLAGS)
    .long mbheader        /* header_addr */
    .long _image_start    /* load_addr */
    .long _load_end       /* load_end_addr */
    .long _bss_end        /* bss_end_addr */
    .long _start          /* entry_addr */
_start:
    cli
    mov $stack_top, %esp
    /* zero the page tables */
    mov $pml4, %edi
    mov $(3*4096/4), %ecx
    xor %eax, %eax
    rep stosl
    mov $pdpt, %eax
    or $3, %eax
    mov %eax, pml4
    mov $pd, %eax
    or $3, %eax
    mov %eax, pdpt
    mov $pd, %edi
    mov $0x83, %eax
    mov $512, %ecx
1:  mov %eax, (%edi)
    add $0x200000, %eax
    add $8, %edi
    loop 1b
    mov %cr4, %eax
    or $(1<<5), %eax
    mov %eax, %cr4
    mov $pml4, %eax
    mov %eax, %cr3
    mov $0xC0000080, %ecx
    rdmsr
    or $(1<<8), %eax
    wrmsr
    mov %cr0, %eax
    or $0x80000001, %eax
    mov %eax, %cr0
    lgdt gdtr
    ljmp $0x08, $long_mode
    .code64
long_mode:
    mov $0x10, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    mov %ax, %fs
    mov %ax, %gs
    mov $stack_top, %rsp
    /* FPU and SSE: CR0.EM off, MP on; CR4.OSFXSR, OSXMMEXCPT, OSXSAVE */
    mov %cr0, %rax
    and $~(1<<2), %rax
    or $(1<<1), %rax
    mov %rax, %cr0
    mov %cr4, %rax
    or $((1<<9)|(1<<10)|(1<<18)), %rax
    mov %rax, %cr4
    xor %ecx, %ecx
    mov $0xe7, %eax
    xor %edx, %edx
    xsetbv
    fninit
    call harness_main
2:  hlt
    jmp 2b

    .section .rodata
    .align 8
gdt:
    .quad 0
    .quad 0x00AF9A000000FFFF   /* 64-bit code */
    .quad 0x00CF92000000FFFF   /* data */
gdtr:
    .word gdtr - gdt - 1
    .long gdt

    .section .bss
    .align 4096
pml4: .skip 4096
pdpt: .skip 4096
pd:   .skip 4096
    .skip 1<<20
stack_top:
