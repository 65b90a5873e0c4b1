"""A self-contained PEP 517 / PEP 660 build backend for vorn_parameterization.

The package is pure Python (ctypes), so building it needs nothing beyond the
standard library: with ``requires = []`` in pyproject.toml pip's isolated
build environment has nothing to fetch, and ``pip install ./python`` works
offline on a bare interpreter (no setuptools, no wheel).

What it builds:

* a wheel of the package directory: the ``*.py`` files, ``py.typed`` and the
  library.  That is a ``libvorn_parameterization.so*`` copied next to the
  modules, or else the first found of: ``--config-settings library=PATH``,
  ``../build/release/src/libvorn_parameterization.so.1`` (the README's build
  command, run in this repository), an installed copy (pkg-config's libdir
  of ``vorn_parameterization``, then /usr/local/lib and the system library
  directories).  With a bundled library the wheel carries a machine-code
  file, so it is tagged for this platform (``py3-none-linux_x86_64``); with
  none found it is ``py3-none-any`` and the package looks at run time;
* an sdist (``.tar.gz``) of the sources, without bundled libraries;
* an editable wheel (PEP 660): a ``.pth`` file that puts this source tree on
  ``sys.path``, so edits (and a library copied into the package later) take
  effect without reinstalling.

Metadata comes from the ``[project]`` table of pyproject.toml, read with the
standard library's ``tomllib`` (building needs Python 3.11 or later); the
licence is named in it and the repository's LICENSE goes into the wheel's
``.dist-info`` and the sdist.  A wheel that bundles the library says
``Root-Is-Purelib: false``.  Archives are
reproducible: entries are sorted and time-stamped ``SOURCE_DATE_EPOCH`` (or
1980-01-01).
"""

import base64
import csv
import gzip
import hashlib
import io
import os
import stat
import sysconfig
import tarfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "vorn_parameterization"
LIBRARY_PREFIX = "libvorn_parameterization.so"
GENERATOR = "vorn_build_backend 1.0"

# Top-level sources that go into the sdist besides the package itself.
SDIST_FILES = ("pyproject.toml", "README.md")
SDIST_DIRS = ("_build_backend", "tests")


# --------------------------------------------------------------------------
# pyproject.toml
# --------------------------------------------------------------------------

def _load_toml(text):
    # tomllib is the standard library's TOML reader from Python 3.11 on; an
    # older interpreter cannot build the package (it can install the wheel).
    try:
        import tomllib
    except ImportError:
        raise RuntimeError("building vorn_parameterization needs Python 3.11 or later "
                           "(the standard library's tomllib reads pyproject.toml)") from None
    return tomllib.loads(text)


def _project():
    with open(os.path.join(ROOT, "pyproject.toml"), encoding="utf-8") as f:
        project = _load_toml(f.read())["project"]
    if project.get("dynamic"):
        raise ValueError("pyproject.toml: dynamic metadata is not supported by this backend")
    return project


def _dist_name(project):
    # Wheel and sdist file names use the normalized name (runs of -_. become _).
    name = project["name"]
    out = []
    for ch in name:
        if ch in "-_.":
            if not out or out[-1] != "_":
                out.append("_")
        else:
            out.append(ch.lower())
    return "".join(out)


def _readme(project):
    """(text, content type) of the long description, or (None, None)."""
    readme = project.get("readme")
    if readme is None:
        return None, None
    if isinstance(readme, str):
        readme = {"file": readme}
    content_type = readme.get("content-type")
    if "text" in readme:
        text = readme["text"]
    else:
        with open(os.path.join(ROOT, readme["file"]), encoding="utf-8") as f:
            text = f.read()
        if content_type is None:
            ext = os.path.splitext(readme["file"])[1].lower()
            content_type = {".md": "text/markdown", ".rst": "text/x-rst"}.get(ext, "text/plain")
    return text, content_type


def _with_extra(requirement, extra):
    if ";" in requirement:
        req, marker = requirement.split(";", 1)
        return '%s; (%s) and extra == "%s"' % (req.strip(), marker.strip(), extra)
    return '%s; extra == "%s"' % (requirement.strip(), extra)


def metadata_text(project=None):
    """The core metadata (METADATA / PKG-INFO) of the project, version 2.1."""
    if project is None:
        project = _project()
    lines = ["Metadata-Version: 2.1",
             "Name: " + project["name"],
             "Version: " + project["version"]]
    if "description" in project:
        lines.append("Summary: " + project["description"])
    if "requires-python" in project:
        lines.append("Requires-Python: " + project["requires-python"])
    for key in ("keywords",):
        if project.get(key):
            lines.append("Keywords: " + ",".join(project[key]))
    for author in project.get("authors", ()):
        if "name" in author:
            lines.append("Author: " + author["name"])
        if "email" in author:
            lines.append("Author-email: " + author["email"])
    license_ = project.get("license")
    if isinstance(license_, str):  # an SPDX expression
        lines.append("License: " + license_)
    elif isinstance(license_, dict) and "text" in license_:
        lines.append("License: " + license_["text"])
    if license_file() is not None:
        lines.append("License-File: " + LICENSE_NAME)
    for classifier in project.get("classifiers", ()):
        lines.append("Classifier: " + classifier)
    for label, url in project.get("urls", {}).items():
        lines.append("Project-URL: %s, %s" % (label, url))
    for requirement in project.get("dependencies", ()):
        lines.append("Requires-Dist: " + requirement)
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append("Provides-Extra: " + extra)
        for requirement in requirements:
            lines.append("Requires-Dist: " + _with_extra(requirement, extra))
    text, content_type = _readme(project)
    if content_type:
        lines.append("Description-Content-Type: " + content_type)
    out = "\n".join(lines) + "\n"
    if text is not None:
        out += "\n" + text
        if not text.endswith("\n"):
            out += "\n"
    return out


# --------------------------------------------------------------------------
# Files and archives
# --------------------------------------------------------------------------

def _timestamp():
    # Zip cannot store dates before 1980.
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    return max(epoch, 315532800)


def _is_library(name):
    return name == LIBRARY_PREFIX or name.startswith(LIBRARY_PREFIX + ".")


def _source_files(directory, with_libraries):
    """Paths (relative to ROOT, '/'-separated) of the sources under ``directory``."""
    found = []
    base = os.path.join(ROOT, directory)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = sorted(d for d in dirnames
                             if d != "__pycache__" and not d.endswith(".egg-info"))
        for name in sorted(filenames):
            if name.endswith((".py", ".pyi", ".md", ".txt")) or name == "py.typed":
                pass
            elif with_libraries and _is_library(name):
                pass
            else:
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), ROOT)
            found.append(rel.replace(os.sep, "/"))
    return found


SONAME = LIBRARY_PREFIX + ".1"
# Where the README's build command puts the library, relative to the
# repository root (the parent of this python/ directory).
BUILD_TREE_LIBRARY = os.path.join("build", "release", "src", SONAME)
# Library directories of the default `cmake --install` prefix (/usr/local)
# and of a distribution's packages, tried after what pkg-config reports.
DEFAULT_LIBRARY_DIRS = ("/usr/local/lib", "/usr/local/lib64", "/usr/lib64", "/usr/lib")


def _library_module():
    """The package's _library.py, loaded as a module of its own: the search of
    installed copies is written once, there (the package is not imported; its
    __init__ is not needed for this)."""
    import importlib.machinery
    import types
    path = os.path.join(ROOT, PACKAGE, "_library.py")
    loader = importlib.machinery.SourceFileLoader("_vorn_library_for_build", path)
    module = types.ModuleType(loader.name)
    module.__file__ = path
    loader.exec_module(module)
    return module


def installed_library_dirs():
    """Directories an installed libvorn_parameterization may be in: those the
    package searches at run time, then the system library directories."""
    return _library_module().installed_library_dirs(DEFAULT_LIBRARY_DIRS)


def library_to_bundle(config_settings=None):
    """The library a wheel should carry when none was copied into the package.

    In this order: ``--config-settings library=PATH`` (must exist), the build
    tree of the README's command in the repository this directory belongs to,
    an installed copy (see :func:`installed_library_dirs`).  None when there is
    none: the wheel is then pure and the package looks for the library at run
    time.
    """
    explicit = (config_settings or {}).get("library")
    if explicit:
        if not os.path.isfile(explicit):
            raise FileNotFoundError("config setting library=%r: no such file" % explicit)
        return os.path.realpath(explicit)
    candidates = [os.path.join(os.path.dirname(ROOT), BUILD_TREE_LIBRARY)]
    candidates += [os.path.join(d, SONAME) for d in installed_library_dirs()]
    for candidate in candidates:
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def _package_files(config_settings=None):
    """(files, bundled): the package's files relative to ROOT, and the path of
    a library found elsewhere that goes into the wheel as the package's
    libvorn_parameterization.so.1 (None when a copy sits in the package or
    none was found)."""
    files = _source_files(PACKAGE, with_libraries=True)
    if any(_is_library(f.rsplit("/", 1)[-1]) for f in files):
        return files, None, True
    bundled = library_to_bundle(config_settings)
    return files, bundled, bundled is not None


def _read(rel):
    # Follows symbolic links: libvorn_parameterization.so -> .so.1 is stored as a file.
    with open(os.path.join(ROOT, rel), "rb") as f:
        return f.read()


def _platform_tag():
    """The wheel platform tag of this interpreter (e.g. linux_x86_64): its
    sysconfig platform with - and . made _, as the wheel format prescribes."""
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


LICENSE_NAME = "LICENSE"


def license_file():
    """The licence text to ship: LICENSE beside pyproject.toml (an unpacked
    sdist), else at the root of the repository holding this directory; None
    when neither exists."""
    for directory in (ROOT, os.path.dirname(ROOT)):
        path = os.path.join(directory, LICENSE_NAME)
        if os.path.isfile(path):
            return path
    return None


def _record_hash(data):
    digest = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class _WheelWriter:
    """Writes a wheel; RECORD is generated from the files written."""

    def __init__(self, path, dist_info):
        self.zip = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED)
        self.dist_info = dist_info
        self.records = []
        self.date = time.gmtime(_timestamp())[:6]

    def add(self, arcname, data, executable=False):
        info = zipfile.ZipInfo(arcname, date_time=self.date)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = ((0o755 if executable else 0o644) | stat.S_IFREG) << 16
        self.zip.writestr(info, data)
        self.records.append((arcname, _record_hash(data), str(len(data))))

    def close(self):
        record = self.dist_info + "/RECORD"
        buf = io.StringIO()
        writer = csv.writer(buf, lineterminator="\n")
        for row in self.records:
            writer.writerow(row)
        writer.writerow((record, "", ""))
        info = zipfile.ZipInfo(record, date_time=self.date)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = (0o644 | stat.S_IFREG) << 16
        self.zip.writestr(info, buf.getvalue().encode("utf-8"))
        self.zip.close()


def _wheel_file(tag):
    # A wheel with machine code in it is not pure: installers put it in the
    # platform library directory (platlib), and the tag says for which platform.
    purelib = "true" if tag.endswith("-any") else "false"
    return ("Wheel-Version: 1.0\nGenerator: %s\nRoot-Is-Purelib: %s\nTag: %s\n"
            % (GENERATOR, purelib, tag))


def _dist_info_name(project):
    return "%s-%s.dist-info" % (_dist_name(project), project["version"])


def _write_dist_info(metadata_directory, project, tag):
    dist_info = _dist_info_name(project)
    target = os.path.join(metadata_directory, dist_info)
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, "METADATA"), "w", encoding="utf-8", newline="\n") as f:
        f.write(metadata_text(project))
    with open(os.path.join(target, "WHEEL"), "w", encoding="utf-8", newline="\n") as f:
        f.write(_wheel_file(tag))
    return dist_info


def _build(wheel_directory, editable, config_settings=None):
    project = _project()
    if editable:
        files, bundled, has_library = [], None, False
    else:
        files, bundled, has_library = _package_files(config_settings)
    tag = "py3-none-" + (_platform_tag() if has_library else "any")
    dist_info = _dist_info_name(project)
    name = "%s-%s-%s.whl" % (_dist_name(project), project["version"], tag)
    os.makedirs(wheel_directory, exist_ok=True)
    path = os.path.join(wheel_directory, name)
    writer = _WheelWriter(path, dist_info)
    try:
        if editable:
            # The directory that holds the package, one absolute path a line.
            writer.add("__editable__.%s.pth" % _dist_name(project),
                       (ROOT + "\n").encode("utf-8"))
        for rel in files:
            writer.add(rel, _read(rel), executable=_is_library(rel.rsplit("/", 1)[-1]))
        if bundled:
            with open(bundled, "rb") as f:
                writer.add(PACKAGE + "/" + SONAME, f.read(), executable=True)
        licence = license_file()
        if licence is not None:
            with open(licence, "rb") as f:
                writer.add(dist_info + "/" + LICENSE_NAME, f.read())
        writer.add(dist_info + "/METADATA", metadata_text(project).encode("utf-8"))
        writer.add(dist_info + "/WHEEL", _wheel_file(tag).encode("utf-8"))
    except BaseException:
        writer.zip.close()
        os.unlink(path)
        raise
    writer.close()
    return name


# --------------------------------------------------------------------------
# The hooks
# --------------------------------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    has_library = _package_files(config_settings)[2]
    return _write_dist_info(metadata_directory, project,
                            "py3-none-" + (_platform_tag() if has_library else "any"))


def prepare_metadata_for_build_editable(metadata_directory, config_settings=None):
    return _write_dist_info(metadata_directory, _project(), "py3-none-any")


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _build(wheel_directory, editable=False, config_settings=config_settings)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _build(wheel_directory, editable=True)


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = "%s-%s" % (_dist_name(project), project["version"])
    files = [f for f in SDIST_FILES if os.path.isfile(os.path.join(ROOT, f))]
    for directory in (PACKAGE,) + SDIST_DIRS:
        files += _source_files(directory, with_libraries=False)
    mtime = _timestamp()

    def add(tar, arcname, data):
        info = tarfile.TarInfo(arcname)
        info.size = len(data)
        info.mtime = mtime
        info.mode = 0o644
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        tar.addfile(info, io.BytesIO(data))

    name = base + ".tar.gz"
    os.makedirs(sdist_directory, exist_ok=True)
    path = os.path.join(sdist_directory, name)
    with open(path, "wb") as raw:
        # mtime=0 in the gzip header keeps the archive byte-for-byte reproducible.
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as gz:
            with tarfile.open(fileobj=gz, mode="w", format=tarfile.PAX_FORMAT) as tar:
                add(tar, base + "/PKG-INFO", metadata_text(project).encode("utf-8"))
                licence = license_file()
                if licence is not None:
                    with open(licence, "rb") as f:
                        add(tar, base + "/" + LICENSE_NAME, f.read())
                for rel in sorted(files):
                    add(tar, base + "/" + rel, _read(rel))
    return name
