"""The file name of the shared library on each platform, as the build names it.

Imported by the loader and by setup.py (which loads this file on its own,
so it imports nothing from the package).
"""

import sys

if sys.platform == "win32":
    LIBRARY_NAMES = ("vorlan.dll", "libvorlan.dll")
elif sys.platform == "darwin":
    LIBRARY_NAMES = ("libvorlan.dylib",)
else:
    LIBRARY_NAMES = ("libvorlan.so",)
