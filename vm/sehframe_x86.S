/* Registration and jump-back of the interpreter's structured-exception frame
   (see sehframe.h for the frame layout these offsets follow). */
#define SYM(name) _##name

        .text

/* int zorSehTryRaw(zorSehFrame *frame, zorSehBody body, void *arg)  -- cdecl
   (zorSehTry in sehframe.cpp wraps it so that no C++ exception reaches it) */
        .globl  SYM(zorSehTryRaw)
        .def    SYM(zorSehTryRaw); .scl 2; .type 32; .endef
SYM(zorSehTryRaw):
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
        movl    8(%ebp), %eax           /* frame */
        /* The registration record lives on this stack, below every caller,
           wherever the frame itself is kept: {previous, handler, frame}. */
        pushl   %eax
        pushl   $SYM(zorSehHandler)
        pushl   %fs:0
        movl    0(%esp), %ecx
        movl    %ecx, 0(%eax)           /* frame->next = previous FS:[0] */
        movl    %esp, 4(%eax)           /* frame->registration */
        movl    %ebx, 8(%eax)
        movl    %esi, 12(%eax)
        movl    %edi, 16(%eax)
        movl    %ebp, 20(%eax)
        movl    %esp, 24(%eax)
        movl    $1f, 28(%eax)
        movl    %esp, %fs:0             /* registered */
        subl    $12, %esp               /* 16-aligned at the call */
        pushl   16(%ebp)                /* arg */
        call    *12(%ebp)               /* body(arg) */
        addl    $16, %esp
        movl    8(%ebp), %ecx
        movl    %eax, 48(%ecx)          /* frame->result */
        movl    0(%ecx), %edx
        movl    %edx, %fs:0             /* unregistered */
        xorl    %eax, %eax              /* ZOR_SEH_COMPLETED */
        jmp     2f
1:      /* arrived from zorSehJumpBack: registers restored, eax = ZOR_SEH_CAUGHT */
2:      leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        .cfi_def_cfa %esp, 4
        ret
        .cfi_endproc

/* void zorSehJumpBack(zorSehFrame *frame)  -- never returns.
   The system has already unwound every registration above the frame's, so
   FS:[0] is the frame's registration; unlink it and resume inside zorSehTryRaw. */
        .globl  SYM(zorSehJumpBack)
        .def    SYM(zorSehJumpBack); .scl 2; .type 32; .endef
SYM(zorSehJumpBack):
        movl    4(%esp), %ecx
        movl    0(%ecx), %edx
        movl    %edx, %fs:0
        movl    8(%ecx), %ebx
        movl    12(%ecx), %esi
        movl    16(%ecx), %edi
        movl    20(%ecx), %ebp
        movl    24(%ecx), %esp
        cld
        movl    $1, %eax
        jmp     *28(%ecx)

/* int32_t zorSehGuardRaw(zorSehBody body, void *arg, zorSehGuardRecord *guard)
   -- cdecl. Runs body(arg) under a registration whose handler only acts when
   an unwind passes it (a "finally"). No C++ exception may reach it. */
        .globl  SYM(zorSehGuardRaw)
        .def    SYM(zorSehGuardRaw); .scl 2; .type 32; .endef
SYM(zorSehGuardRaw):
        pushl   %ebp
        movl    %esp, %ebp
        pushl   16(%ebp)                /* {previous, handler, guard} */
        pushl   $SYM(zorSehGuardHandler)
        pushl   %fs:0
        movl    %esp, %fs:0
        subl    $8, %esp
        pushl   12(%ebp)
        call    *8(%ebp)
        movl    -12(%ebp), %ecx
        movl    %ecx, %fs:0
        movl    %ebp, %esp
        popl    %ebp
        ret
