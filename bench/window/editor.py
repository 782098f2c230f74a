# The driver shows the editor and loads a 10k-line script into it with its
# Load File command; the frames tagged editor.colouring follow.
wait_for_driver()
hold(6.0)
mark("done")
