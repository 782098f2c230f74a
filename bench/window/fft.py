# 200 FFT charts of 10^5 samples each, ten to a page, sent by the script as
# fast as it can: the window takes them over as many frames as its per-frame
# budget needs, each chart transforming only its own series. The figure is
# the longest frame while they arrive and settle.
SAMPLES = 100_000
PAGES, PER_PAGE = 20, 10

signal = ombrix.create_sine(freq=5, xmin=0.0, xmax=(SAMPLES - 1) * 0.001, xdiff=0.001)
hold(2.0)
mark("fft.start")
for p in range(PAGES):
    page_id = 800 + p
    ombrix.new_page(name=f"fft {p}", id=page_id)
    for c in range(PER_PAGE):
        ombrix.fft(id=page_id * 100 + c, obj=signal, name=f"f{c}")
mark("fft.sent")
hold(20.0)
mark("fft.end")
mark("done")
