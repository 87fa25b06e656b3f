(display " next")
