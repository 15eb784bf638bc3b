"""What the X server shows, read straight from its frame buffer through libX11.

Xvfb has no compositor, so the root window's pixels are what a user would see. Reading one
row and one column through the middle of the screen is enough to tell when a page's
background colour first appears, and cheap enough (a few kilobytes per look) to do every
few milliseconds without taking the machine from the programs being timed.
"""
import ctypes
import ctypes.util
import time

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class _XImage(ctypes.Structure):
    pass


_DESTROY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))

_XImage._fields_ = [
    ('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
    ('data', ctypes.POINTER(ctypes.c_ubyte)), ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
    ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
    ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int),
    ('red_mask', ctypes.c_ulong), ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong),
    ('obdata', ctypes.c_void_p),
    # struct funcs: only destroy_image is called; the others are placeholders of pointer size.
    ('create_image', ctypes.c_void_p), ('destroy_image', _DESTROY), ('get_pixel', ctypes.c_void_p),
    ('put_pixel', ctypes.c_void_p), ('sub_image', ctypes.c_void_p), ('add_pixel', ctypes.c_void_p),
]


def _libx11():
    lib = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XDefaultScreen.argtypes = [ctypes.c_void_p]
    lib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XGetImage.restype = ctypes.POINTER(_XImage)
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    return lib


class Screen:
    """One connection to the display, kept open for the whole bench."""

    def __init__(self, display):
        self._x = _libx11()
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f'cannot open the X display {display}')
        self._root = self._x.XDefaultRootWindow(self._display)
        screen = self._x.XDefaultScreen(self._display)
        self.width = self._x.XDisplayWidth(self._display, screen)
        self.height = self._x.XDisplayHeight(self._display, screen)

    def _raw(self, x, y, width, height):
        """The rectangle's pixels as bytes: Z pixmap, 24-bit depth in 32-bit pixels, least
        significant byte first, so each pixel is blue, green, red, pad."""
        image = self._x.XGetImage(self._display, self._root, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return b''
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise RuntimeError(f'unexpected image layout ({img.bits_per_pixel} bits per pixel)')
            return ctypes.string_at(img.data, img.bytes_per_line * img.height)
        finally:
            img.destroy_image(image)

    def shows(self, colour):
        """Whether the middle row or the middle column of the screen holds exactly this
        (red, green, blue) colour. Both engines paint a flat CSS colour exactly, and an exact
        search is cheap enough to repeat every few milliseconds."""
        needle = bytes((colour[2], colour[1], colour[0]))
        for raw in (self._raw(0, self.height // 2, self.width, 1), self._raw(self.width // 2, 0, 1, self.height)):
            at = raw.find(needle)
            while at != -1:
                if at % 4 == 0:
                    return True
                at = raw.find(needle, at + 1)
        return False

    def wait_for(self, colour, seconds, every=0.01, alive=None):
        """The monotonic instant the colour was first seen, or None after `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.shows(colour):
                return time.monotonic()
            if alive and not alive():
                return None
            time.sleep(every)
        return None

    def wait_until_gone(self, colour, seconds, every=0.05):
        """Whether the colour left the screen (or was never there) within `seconds`."""
        deadline = time.monotonic() + seconds
        while self.shows(colour):
            if time.monotonic() > deadline:
                return False
            time.sleep(every)
        return True

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None
