"""Hand-written probes of marked_rows.py for its cell rows (see HAND there):
each row's name maps to templates where @ is the slot's call."""

HAND = {
}
