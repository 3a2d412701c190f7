/* Prints how far right of and below its frame's corner the client area of
 * the toy's window lies, as the Windows that runs it sizes a frame with a
 * caption, a system menu, minimise and maximise boxes and no sizing border:
 * "x,y", as PIZZADROP_E2E_FRAME_OFFSET takes it. Under Wine the window
 * manager draws the frame, so the end-to-end tests cannot see its corner;
 * they see the client area, and Wine puts that where Windows would. */
#include <windows.h>

#include <stdio.h>

int main(void) {
    RECT frame = {0, 0, 415, 600};
    if (!AdjustWindowRect(&frame, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, FALSE)) return 1;
    printf("%ld,%ld\n", -frame.left, -frame.top);
    return 0;
}
