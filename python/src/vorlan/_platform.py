"""The file names of the shared libraries on each platform, as the build names them.

Imported by the loader and by setup.py (which loads this file on its own,
so it imports nothing from the package). ``LIBRARY_NAMES`` are the six
routines' library, ``CORE_NAMES`` the analysis core's, which links to it.
"""

import sys

if sys.platform == "win32":
    LIBRARY_NAMES = ("vorlan.dll", "libvorlan.dll")
    CORE_NAMES = ("vorlan_analysis.dll", "libvorlan_analysis.dll")
elif sys.platform == "darwin":
    LIBRARY_NAMES = ("libvorlan.dylib",)
    CORE_NAMES = ("libvorlan_analysis.dylib",)
else:
    LIBRARY_NAMES = ("libvorlan.so",)
    CORE_NAMES = ("libvorlan_analysis.so",)
