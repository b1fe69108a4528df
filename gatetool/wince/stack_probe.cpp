// __chkstk for Windows on ARM, which this build must bring itself (it links
// no runtime). A function whose frame is 4096 bytes or more (main's, which
// holds the whole clock tree, is about 5 KB) calls it before it moves sp:
// the thread's stack is committed one page at a time as its guard page, the
// page just below the committed part, is touched, so a frame that would
// skip over the guard page has to touch each page on its way down first.
//
// Convention: r4 holds the frame size in 4-byte words; on return r4 holds
// it in bytes, which the caller subtracts from sp. Every other register but
// r12 and the flags is kept.
extern "C" __attribute__((naked)) void __chkstk() {
    asm volatile(
        "lsls   r4, r4, #2\n"  // words to bytes, as the caller wants them back
        "push   {r5, r6}\n"
        "add    r5, sp, #8\n"  // the caller's sp
        "subs   r6, r5, r4\n"  // the lowest byte of the frame to come
        "1:\n"
        "sub.w  r5, r5, #4096\n"  // one page further down ...
        "cmp    r5, r6\n"
        "blo    2f\n"         // ... below the frame: done
        "ldr    r12, [r5]\n"  // touch it, so the page above it is the guard page next
        "b      1b\n"
        "2:\n"
        "pop    {r5, r6}\n"
        "bx     lr\n");
}
