"""Helpers the tests of the package share (not a test module itself)."""

from unittest import mock

from vorn_parameterization import _core, _library


def forbid_library_calls(test):
    """Makes every call into the C library fail `test` until it ends: the
    argument checks must raise before the library is reached."""
    patcher = mock.patch.object(_library, "get_library",
                                side_effect=AssertionError("the library was called"))
    patcher.start()
    test.addCleanup(patcher.stop)


def hide_numpy(test):
    """Hides numpy from the package until `test` ends: results are array('d')."""
    patcher = mock.patch.object(_core, "_np", None)
    patcher.start()
    test.addCleanup(patcher.stop)
