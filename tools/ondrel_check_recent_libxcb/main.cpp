// ondrel_check_recent_libxcb: tells whether the system's libxcb is recent
// enough to provide xcb_discard_reply64, on standard output and in the exit
// status (0 yes, 255 no library, 254 no such function). libxcb is only looked
// up through the dynamic loader, never linked.
#include <dlfcn.h>
#include <stdio.h>

int main()
{
    void *handle = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        printf("Could not find libxcb\n");
        return -1;
    }
    if (dlsym(handle, "xcb_discard_reply64") != nullptr) {
        printf("libxcb is recent enough. We can use it\n");
        dlclose(handle);
        return 0;
    }
    printf("No xcb_discard_reply64 in libxcb\n");
    return -2;
}
