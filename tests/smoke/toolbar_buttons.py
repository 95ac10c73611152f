#!/usr/bin/env python3
# Finds the buttons of the tool bar of the MDI child open in the main window, from a
# picture of the main window (binary PPM on standard input, as `import -window ID -depth 8 ppm:-`
# writes it): the child's title bar is the first blue band, its tool bar lies under it,
# and each button (picture and caption) is a run of columns that differ from the tool
# bar's background; separators are thinner. Prints one "x y" a button, left to right;
# with --current-row, the "x y" of the grid's current row under the tool bar instead.
import sys


def read_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or fields[3] != b'255':
        sys.exit('not a binary PPM with 8-bit samples')
    return int(fields[1]), int(fields[2]), data[pos + 1:]


width, height, pixels = read_ppm(sys.stdin.buffer.read())


def pixel(x, y):
    i = 3 * (y * width + x)
    return pixels[i], pixels[i + 1], pixels[i + 2]


def blue(p):
    return p[2] > 150 and p[2] > p[0] + 40


probe = width // 4
y = 0
while y < height and not blue(pixel(probe, y)):
    y += 1
while y < height and blue(pixel(probe, y)):
    y += 1
top, bottom = y + 3, min(y + 50, height)
if top >= bottom:
    sys.exit(0)
background = pixel(width // 2, top)


def differs(p):
    return sum(abs(a - b) for a, b in zip(p, background)) > 60


runs, x = [], 0
columns = [any(differs(pixel(x, row)) for row in range(top, bottom)) for x in range(width * 3 // 4)]
while x < len(columns):
    if columns[x]:
        start = x
        while x < len(columns) and columns[x]:
            x += 1
        # the picture and the caption of one button may leave a few columns between them
        if runs and start - runs[-1][1] < 4:
            runs[-1] = (runs[-1][0], x)
        else:
            runs.append((start, x))
    x += 1
buttons = [((start + end) // 2, (top + bottom) // 2) for start, end in runs if end - start > 8]

if sys.argv[1:] == ['--current-row']:
    # The grid's current row is the next blue band under the tool bar.
    y = bottom
    while y < height and not blue(pixel(probe, y)):
        y += 1
    start = y
    while y < height and blue(pixel(probe, y)):
        y += 1
    if start < height:
        print(probe, (start + y) // 2)
else:
    for x, y in buttons:
        print(x, y)
