/* Stand-ins for libxcb.so.1, built three ways for the libxcb probe's tests:
   XCB_STANDIN_RECENT has xcb_discard_reply64, XCB_STANDIN_OLD lacks it, and
   XCB_STANDIN_UNRESOLVABLE has it but calls a function no library defines, so
   loading it with every symbol resolved at once fails. */
#include <stdint.h>

typedef struct xcb_connection_t xcb_connection_t;

void xcb_discard_reply(xcb_connection_t *c, unsigned int sequence)
{
    (void)c;
    (void)sequence;
}

#if defined(XCB_STANDIN_RECENT) || defined(XCB_STANDIN_UNRESOLVABLE)
#ifdef XCB_STANDIN_UNRESOLVABLE
void zv_tools_function_no_library_defines(void);
#endif

void xcb_discard_reply64(xcb_connection_t *c, uint64_t sequence)
{
    (void)c;
    (void)sequence;
#ifdef XCB_STANDIN_UNRESOLVABLE
    zv_tools_function_no_library_defines();
#endif
}
#endif
