/* The call thunk of the native-call marshaller: copies a prepared argument
   block onto the stack, calls the target and captures EAX, EDX and ST(0).
   The frame is EBP-based with unwind information, so a C++ exception thrown
   by the callee can pass through it to the marshaller's handler.

   void zorNativeInvoke(const void *frame, uint32_t bytes, const void *entry,
                        uint32_t ecx, zorNativeRegs *out)   -- cdecl          */
#define SYM(name) _##name

        .text
        .globl  SYM(zorNativeInvoke)
        .def    SYM(zorNativeInvoke); .scl 2; .type 32; .endef
SYM(zorNativeInvoke):
        .cfi_startproc
        pushl   %ebp
        .cfi_def_cfa_offset 8
        .cfi_offset %ebp, -8
        movl    %esp, %ebp
        .cfi_def_cfa_register %ebp
        pushl   %ebx
        .cfi_offset %ebx, -12
        pushl   %esi
        .cfi_offset %esi, -16
        pushl   %edi
        .cfi_offset %edi, -20

        movl    12(%ebp), %ecx          /* bytes, rounded up to whole slots */
        addl    $3, %ecx
        andl    $-4, %ecx
        movl    %esp, %eax
        subl    %ecx, %eax
        andl    $-16, %eax              /* the callee sees a 16-aligned frame */
        movl    %eax, %esp
        movl    8(%ebp), %esi
        movl    %esp, %edi
        shrl    $2, %ecx
        cld
        rep movsl

        movl    %esp, %ebx              /* esp at the call (callee-saved register) */
        movl    20(%ebp), %ecx          /* object pointer for register conventions */
        call    *16(%ebp)

        movl    24(%ebp), %esi
        movl    %eax, 0(%esi)
        movl    %edx, 4(%esi)
        movl    %esp, %ecx
        subl    %ebx, %ecx
        movl    %ecx, 20(%esi)          /* bytes the callee popped */
        movl    $0, 16(%esi)
        fxam                            /* C3,C2,C0 = 1,0,1: ST(0) empty */
        fnstsw  %ax
        andw    $0x4500, %ax
        cmpw    $0x4100, %ax
        je      1f
        fstpl   8(%esi)
        movl    $1, 16(%esi)
1:
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        .cfi_def_cfa %esp, 4
        ret
        .cfi_endproc
