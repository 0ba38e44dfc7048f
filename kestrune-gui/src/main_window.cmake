# Extra sources and settings of the window (state, drawing, fonts).
