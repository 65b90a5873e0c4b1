"""The files of the ``vorn scan`` tool (CSV, JSON Lines, HDF5) read into the
Dataset a scan computed here gives (see :mod:`._dataset` for its variables).

Every fault of a file (not a scan file, invalid UTF-8, a NUL byte, a row with
a missing or extra field, text in a numeric column, an index outside the
grid, an HDF5 file that does not open) raises :class:`ScanFileError` naming
the file and, for the text formats, the line.  The three formats give the
same Dataset for the same points, an empty shard included: points a file
does not hold read as NaN with status -1.

CSV is parsed with pandas (a dependency of xarray) with Python's own float
parser, so that every value reads back to the bit: a file of 200,000 rows
and 30 columns opens in 1.6 s, against 2.6 s with the csv module (pandas'
default float parser would be faster still but misreads the last bit of
some values).
"""

import io
import json
import math
import os

from . import _dataset
from ._dataset import COLUMNS, ROW_ATTRS, parameter_attrs, parameter_name

_KIND = {c[0]: c[2] for c in COLUMNS}
# Variables of the tool's HDF5 files that are not results.
_BOOKKEEPING = ("done",)
# The columns of each output the tool's definition line names, in its order:
# its groups status, shape, neck, observables, energy and units.
_ENERGY_NAMES = [name for name, output, _, _, _ in COLUMNS if output == "energy"]
_TOOL_OUTPUT_COLUMNS = {
    "status": ["status", "message"],
    "shape": [c[0] for c in COLUMNS if c[1] == "shape" and c[0] != "status"],
    "neck": [c[0] for c in COLUMNS if c[1] == "neck"],
    "observables": [c[0] for c in COLUMNS if c[1] == "observables"],
    "energy": _ENERGY_NAMES[:_ENERGY_NAMES.index("radius_fm")],
    "units": ["energy_status"] + _ENERGY_NAMES[_ENERGY_NAMES.index("radius_fm"):],
    "inertia": ["inertia_status"],
}
# Text of a real value a point does not have.
_MISSING = ("", "nan")
# Lines before the first row of a CSV file: the definition and the header.
_CSV_HEAD_LINES = 2


class ScanFileError(ValueError):
    """A file that is not a readable ``vorn scan`` output.

    Attributes: ``path``; ``line``, the 1-based line of a text file at fault
    (None for HDF5 and for faults of the whole file); ``reason``.
    """

    def __init__(self, path, line, reason):
        self.path, self.line, self.reason = path, line, reason
        where = path if line is None else "%s:%d" % (path, line)
        super().__init__("%s: %s" % (where, reason))

    def __reduce__(self):
        return (type(self), (self.path, self.line, self.reason))


def open_scan(path):
    """Read a file ``vorn scan`` wrote (HDF5, CSV or JSON Lines, by content)
    into the Dataset a scan computed here gives: grid scans on their axes,
    file scans on ``row`` (one per shape of the input file) with flat
    parameter coordinates.  Points the file does not hold (an interrupted
    run, a shard, an empty shard) read as NaN with status -1, in all three
    formats.  HDF5 files carry no messages, so
    their Dataset has no ``message``.  A damaged or foreign file raises
    :class:`ScanFileError` (a ValueError) with the file and line."""
    path = os.fspath(path)
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as exc:
        raise ScanFileError(path, None, exc.strerror or str(exc)) from None
    if data.startswith(b"\x89HDF"):
        return _open_hdf5(path)
    return _open_text(path, data)


# --------------------------------------------------------------------------
# HDF5
# --------------------------------------------------------------------------

def _open_hdf5(path):
    np, xr = _dataset._modules()
    try:
        with xr.open_dataset(path, engine="h5netcdf") as opened:
            ds = opened.load()
    except Exception as exc:  # h5py and h5netcdf raise many kinds for a damaged file
        raise ScanFileError(path, None, "not a readable HDF5 scan (%s: %s)"
                            % (type(exc).__name__, exc)) from None
    if "status" not in ds.variables or "scan" not in ds.attrs:
        raise ScanFileError(path, None, "not a vorn scan file (no status or scan definition)")
    if "done" in ds.variables:
        ds = _unwritten_as_missing(np, ds)
    ds = ds.drop_vars([v for v in _BOOKKEEPING if v in ds.variables])
    # The fixed values are attributes here; the file has them as CF scalar
    # coordinates as well.
    ds = ds.drop_vars([n for n, v in ds.coords.items() if v.ndim == 0 and n in ds.attrs])
    if "params" in ds.variables:  # a file scan: its vectors as flat coordinates
        params = ds["params"]
        names = [str(n) for n in np.asarray(ds["parameter"].values)]
        ds = ds.drop_vars(["params", "parameter"])
        ds = ds.assign_coords({name: ("row", np.asarray(params.values[:, k], dtype=np.float64),
                                      parameter_attrs(name)) for k, name in enumerate(names)})
        if "row" not in ds.coords:
            ds = ds.assign_coords(row=("row", np.arange(ds.sizes["row"], dtype=np.int64),
                                       dict(ROW_ATTRS)))
    return _whole_scan(np, xr, path, ds)


def _unwritten_as_missing(np, ds):
    """The points the done mask does not mark read as points the file does not
    hold: the tool writes no fill values, so their bytes are whatever the file
    system gives (zeros)."""
    done = np.asarray(ds["done"].values) != 0
    if done.all():
        return ds
    for name, var in ds.data_vars.items():
        if name == "done" or var.dims[:done.ndim] != ds["done"].dims:
            continue
        values = np.array(var.values)
        missing = np.broadcast_to(~done.reshape(done.shape + (1,) * (values.ndim - done.ndim)), values.shape)
        values[missing] = _fill(np, values.dtype, name)
        ds[name] = (var.dims, values, var.attrs)
    return ds


def _whole_scan(np, xr, path, ds):
    """A shard's block (HDF5 stores only its part of the grid or of the rows,
    at ``offset`` of ``grid_shape``) placed in the whole scan, as the text
    formats read it: the other points NaN, status -1, flags 0."""
    dims = tuple(_text_attr(a) for a in np.atleast_1d(ds.attrs.get("axes", [])))
    shape = tuple(int(n) for n in np.atleast_1d(ds.attrs.get("grid_shape", [])))
    if not dims or len(dims) != len(shape) or all(ds.sizes.get(d) == n
                                                  for d, n in zip(dims, shape)):
        return ds
    offset = [int(o) for o in np.atleast_1d(ds.attrs.get("offset", [0] * len(dims)))]
    block = tuple(slice(o, o + ds.sizes[d]) for o, d in zip(offset, dims))
    axes = {name: (count, start, stop) for name, count, start, stop
            in _definition_fields(_text_attr(ds.attrs["scan"]), path)["axes"]}
    coords = {}
    for name, coord in ds.coords.items():
        if len(coord.dims) != 1 or coord.dims[0] not in dims:
            coords[name] = coord
            continue
        k = dims.index(coord.dims[0])
        if name == "row":
            full = np.arange(shape[k], dtype=coord.dtype)
        elif name in axes:
            full = np.linspace(axes[name][1], axes[name][2], axes[name][0])
        else:
            full = np.full(shape[k], _fill(np, coord.dtype, name), dtype=coord.dtype)
        full[block[k]] = coord.values
        coords[name] = (coord.dims, full, dict(coord.attrs))
    variables = {}
    for name, var in ds.data_vars.items():
        if var.dims[:len(dims)] != dims:
            variables[name] = var
            continue
        full = np.full(shape + var.shape[len(dims):], _fill(np, var.dtype, name), dtype=var.dtype)
        full[block] = var.values
        variables[name] = (var.dims, full, dict(var.attrs))
    return xr.Dataset(variables, coords=coords, attrs=dict(ds.attrs))


def _text_attr(value):
    return value.decode() if isinstance(value, bytes) else str(value)


def _fill(np, dtype, name):
    """What a point a file does not hold reads as."""
    if dtype.kind == "f":
        return np.nan
    if dtype.kind in "OSU":
        return ""
    return 0 if _KIND.get(name) == "flag" else -1


# --------------------------------------------------------------------------
# CSV and JSON Lines
# --------------------------------------------------------------------------

def _definition_fields(line, path):
    """{key: rest} of the definition line '# vorn scan; library 1.1.0; axis c 33 ...'."""
    fields = {"axes": [], "fixed": {}}
    for part in line.lstrip("#").split(";")[1:]:
        words = part.split()
        if not words:
            continue
        try:
            if words[0] == "axis":
                fields["axes"].append((words[1], int(words[2]), float(words[3]), float(words[4])))
            elif len(words) == 2 and (words[0] == "c" or (words[0][:1] == "a"
                                                          and words[0][1:].isdigit())):
                fields["fixed"][words[0]] = float(words[1])
            else:
                fields[words[0]] = " ".join(words[1:])
        except (IndexError, ValueError):
            raise ScanFileError(path, 1, "unreadable scan definition %r" % part.strip()) from None
    return fields


def _expected_header(fields, fmt):
    """The columns the tool writes for a definition (used when a file holds
    no row, as an empty shard in JSON Lines)."""
    header = ["index"] + [parameter_name(k) for k in range(int(fields.get("parameters", 0)))]
    for output in fields.get("outputs", "").split(","):
        header += [n for n in _TOOL_OUTPUT_COLUMNS.get(output, []) if n not in header]
    if "inertia" in fields.get("outputs", "").split(","):
        q = [name for name, _, _, _ in fields["axes"]] or header[1:]
        header += [_dataset.inertia_name(a, b) for i, a in enumerate(q) for b in q[i:]]
    if "radius-grid" in fields.get("outputs", "").split(","):
        count = int(fields.get("n_grid", 181))
        header += ["r"] if fmt == "jsonl" else ["r_%d" % k for k in range(count)]
    return header


def _text(path, data):
    """The complete lines of a text file as str: a run still writing, or
    killed, leaves a partial last line, which the tool's --resume also drops."""
    data = data[:data.rfind(b"\n") + 1]
    nul = data.find(b"\0")
    if nul >= 0:
        raise ScanFileError(path, data.count(b"\n", 0, nul) + 1, "NUL byte in a text scan file")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as exc:
        raise ScanFileError(path, data.count(b"\n", 0, exc.start) + 1,
                            "invalid UTF-8 (byte %d of the file)" % exc.start) from None


class _Table:
    """The rows of a text file as columns: ``header``; ``columns`` name ->
    numpy array (float64 for reals, int64 for integers, uint8 for flags,
    object otherwise); ``line_of(k)``, the file line of row k."""

    def __init__(self, header, columns, line_of):
        self.header, self.columns, self.line_of = header, columns, line_of



def _column_kind(name):
    """How a column of the tool's files is read: "int", "flag", "real" or
    "text" (passed-through columns of an input file)."""
    if name == "index":
        return "int"
    if name.startswith("r_") and name[2:].isdigit():
        return "real"
    if name in _KIND:
        return _KIND[name]
    if _dataset.is_inertia_name(name):
        return "real"
    if name == "c" or (name[:1] == "a" and name[1:].isdigit()):
        return "real"
    return "text"


def _open_text(path, data):
    np, xr = _dataset._modules()
    text = _text(path, data)
    first, _, body = text.partition("\n")
    if first.startswith("{"):
        fmt, definition = "jsonl", _jsonl_definition(path, first)
    elif first.startswith("# vorn scan"):
        fmt, definition = "csv", first.strip()
    else:
        raise ScanFileError(path, 1, "not a vorn scan file (no definition line)")
    fields = _definition_fields(definition, path)
    if fmt == "jsonl":
        table = _jsonl_table(np, path, body, _expected_header(fields, fmt))
    else:
        table = _csv_table(np, path, body)
    if not table.header:
        table = _empty_table(np, _expected_header(fields, fmt))
    return _text_dataset(np, xr, path, definition, fields, table, fmt)


def _empty_table(np, header):
    columns = {name: np.zeros(0, dtype=np.int64 if name == "index" else object)
               for name in header}
    return _Table(header, columns, lambda k: None)


def _jsonl_definition(path, first):
    try:
        definition = json.loads(first)["scan"]
    except (ValueError, KeyError, TypeError):
        definition = None
    if not isinstance(definition, str):
        raise ScanFileError(path, 1, "not a vorn scan file (no scan definition)")
    return definition


def _jsonl_table(np, path, body, expected):
    """The rows of a JSON Lines file; every row has the keys of the first,
    which has every column the definition implies (``expected``)."""
    rows, lines = [], []
    for number, line in enumerate(body.split("\n"), start=2):
        if not line.strip():
            continue
        try:
            row = json.loads(line)
        except ValueError as exc:
            raise ScanFileError(path, number, "not JSON (%s)" % exc) from None
        if not isinstance(row, dict):
            raise ScanFileError(path, number, "a row must be a JSON object")
        rows.append(row)
        lines.append(number)
    header = list(rows[0]) if rows else []
    for row, number in zip(rows, lines):
        missing = [n for n in (expected if number == lines[0] else header) if n not in row]
        extra = [n for n in row if n not in header]
        if missing or extra:
            raise ScanFileError(path, number, "fields differ from the scan's%s%s" % (
                " (missing %s)" % ", ".join(missing) if missing else "",
                " (extra %s)" % ", ".join(extra) if extra else ""))
    columns = {}
    for name in header:
        values = [row[name] for row in rows]
        if name == "r":
            columns[name] = values
        else:
            columns[name] = np.array(values, dtype=object)
    return _Table(header, columns, lambda k: lines[k])


def _csv_line_of(rows_text):
    """Row k of the rows of a CSV file -> its line in the file (looked up
    only to report a fault: blank lines are no rows)."""
    def line_of(k):
        seen = -1
        for number, line in enumerate(rows_text.split("\n"), start=_CSV_HEAD_LINES + 1):
            if line.strip():
                seen += 1
                if seen == k:
                    return number
        return None
    return line_of


def _csv_table(np, path, body):
    import pandas as pd
    import csv
    header_line, _, rows_text = body.partition("\n")
    header = next(csv.reader([header_line])) if header_line.strip() else []
    if not header:
        return _Table([], {}, lambda k: None)
    if len(set(header)) != len(header) or "index" not in header:
        raise ScanFileError(path, 2, "the header must name each column once, index among them")
    line_of = _csv_line_of(rows_text)
    raw = np.frombuffer(rows_text.encode("utf-8"), dtype=np.uint8)
    real = [h for h in header if _column_kind(h) == "real"]
    # round_trip: Python's float parser, so that every value reads back to
    # the bit (pandas' default parser is faster but not exact).
    options = dict(names=header, header=None, keep_default_na=False, skip_blank_lines=True)
    try:
        frame = pd.read_csv(io.StringIO(rows_text), float_precision="round_trip",
                            dtype={h: (float if h in real else str) for h in header},
                            na_values={h: list(_MISSING) for h in real}, **options)
    except pd.errors.ParserError as exc:  # a row with more fields than the header
        _check_field_counts(np, path, raw, len(header), line_of)
        raise ScanFileError(path, None, "unreadable CSV (%s)" % exc) from None
    except ValueError:
        # Text in a numeric column: find it field by field, with its line.
        frame = pd.read_csv(io.StringIO(rows_text), dtype=str, **options)
        for name in real:
            _reals(np, path, name, frame[name].to_numpy(object), line_of)
        raise ScanFileError(path, None, "unreadable CSV rows") from None
    # pandas fills a row with too few fields with NaN: with no row too long
    # (refused above), the count of separators says whether one is short.
    if (np.count_nonzero(raw == ord('"'))
            or np.count_nonzero(raw == ord(",")) != (len(header) - 1) * len(frame)):
        _check_field_counts(np, path, raw, len(header), line_of)
    columns = {h: frame[h].to_numpy(np.float64 if h in real else object) for h in header}
    return _Table(header, columns, line_of)


def _check_field_counts(np, path, raw, width, line_of):
    """Every row has one field per header column (``raw``: the rows' UTF-8
    bytes).  Counted on the bytes; rows with a quoted field (a message with
    a comma) are counted by the csv module."""
    import csv
    ends = np.flatnonzero(raw == ord("\n"))
    starts = np.concatenate(([0], ends[:-1] + 1)) if ends.size else np.zeros(0, dtype=np.int64)
    commas = np.flatnonzero(raw == ord(","))
    quotes = np.flatnonzero(raw == ord('"'))
    count = np.searchsorted(commas, ends) - np.searchsorted(commas, starts) + 1
    quoted = np.searchsorted(quotes, ends) > np.searchsorted(quotes, starts)
    blank = ends == starts
    for k in np.flatnonzero(quoted & ~blank):
        line = bytes(raw[starts[k]:ends[k]]).decode("utf-8")
        count[k] = len(next(csv.reader([line])))
    bad = np.flatnonzero((count != width) & ~blank)
    if bad.size:
        k = int(bad[0])
        row = k - int(np.count_nonzero(blank[:k]))
        raise ScanFileError(path, line_of(row), "%d fields where the header names %d"
                            % (count[k], width))


def _reals(np, path, name, values, line_of):
    """Text or JSON values of a real column as float64: "", "nan" and null
    are NaN; anything else that is not a number is refused with its line."""
    out = np.empty(len(values), dtype=np.float64)
    for k, v in enumerate(values):
        if v is None or (isinstance(v, str) and v in _MISSING):
            out[k] = math.nan
            continue
        try:
            if isinstance(v, bool):
                raise ValueError
            out[k] = float(v)
        except (TypeError, ValueError):
            raise ScanFileError(path, line_of(k), "field %s: %r is not a number"
                                % (name, v)) from None
    return out


# What pandas infers for a column of JSON numbers and nulls.
_NUMERIC_KINDS = ("integer", "floating", "mixed-integer-float", "empty")


def _as_reals(np, path, name, values, line_of):
    """A real column as float64 (parsed already for CSV; JSON numbers and
    nulls converted at once, anything else field by field)."""
    import pandas as pd
    if values.dtype == np.float64:
        return values
    if pd.api.types.infer_dtype(values, skipna=True) in _NUMERIC_KINDS:
        return pd.Series(values, dtype=object).astype(np.float64).to_numpy()
    return _reals(np, path, name, values, line_of)


# Integers of the tool's files (statuses, indices) lie well within this.
_LARGEST_INTEGER = 2 ** 53


def _integers(np, path, name, values, line_of):
    """An integer column, written as the tool writes integers: "065", "1.0",
    "4" in JSON or true are refused, with their line."""
    import pandas as pd
    if not len(values):
        return np.zeros(0, dtype=np.int64)
    text = isinstance(values[0], str)  # CSV; else JSON values
    numbers = pd.to_numeric(pd.Series(values, dtype=object), errors="coerce").to_numpy(
        np.float64)
    if np.all(np.abs(numbers) < _LARGEST_INTEGER) and np.all(numbers == np.round(numbers)):
        out = numbers.astype(np.int64)
        canonical = (np.asarray(values, dtype=str) == out.astype(str) if text
                     else np.array([type(v) is int for v in values]))
        if canonical.all():
            return out
    for k, v in enumerate(values):
        if text:
            ok = isinstance(v, str) and v.lstrip("-").isdigit() and v == str(int(v))
        else:
            ok = type(v) is int
        if not ok or abs(int(v)) >= _LARGEST_INTEGER:
            raise ScanFileError(path, line_of(k), "field %s: %r is not an integer" % (name, v))
    raise ScanFileError(path, None, "field %s: unreadable integers" % name)


def _flags(np, path, name, values, line_of):
    """A flag column: 0/1 in CSV, false/true in JSON Lines."""
    import pandas as pd
    known = {"1": 1, "0": 0, True: 1, False: 0}
    mapped = pd.Series(values, dtype=object).map(
        lambda v: known.get(v, -1) if isinstance(v, (str, bool)) else -1).to_numpy()
    bad = np.flatnonzero(mapped < 0)
    if bad.size:
        k = int(bad[0])
        raise ScanFileError(path, line_of(k), "field %s: %r is not 0 or 1" % (name, values[k]))
    return mapped.astype(np.uint8)


def _index(np, path, table, n, what):
    """The index column, each within 0 .. n - 1 (the points of ``what``)."""
    index = _integers(np, path, "index", table.columns["index"], table.line_of)
    bad = np.flatnonzero((index < 0) | (index >= n))
    if bad.size:
        k = int(bad[0])
        raise ScanFileError(path, table.line_of(k), "index %d outside %s's 0 .. %d"
                            % (index[k], what, n - 1))
    return index


def _shape_count(fields, path, table):
    """The number of shapes of a scan of a file ("shapes N HASH"); without
    one in the definition, as many as the largest index says."""
    if "shapes" not in fields:
        index = _integers(_dataset._modules()[0], path, "index", table.columns["index"],
                          table.line_of)
        return int(index.max()) + 1 if index.size else 0
    try:
        return int(fields["shapes"].split()[0])
    except (IndexError, ValueError):
        raise ScanFileError(path, 1, "unreadable shape count %r" % fields["shapes"]) from None


def _text_dataset(np, xr, path, definition, fields, table, fmt):
    axes = fields["axes"]
    header = table.header
    if axes:
        shape = tuple(count for _, count, _, _ in axes)
        dims = tuple(name for name, _, _, _ in axes)
        n = int(np.prod(shape))
        index = _index(np, path, table, n, "the grid")
    else:
        n = _shape_count(fields, path, table)
        index = _index(np, path, table, n, "the input file")
        shape, dims = (n,), ("row",)
    param_names = [h for h in header if h == "c" or (h[:1] == "a" and h[1:].isdigit())]
    values = {}
    for name in header:
        kind = _column_kind(name)
        raw = table.columns[name]
        if name == "index":
            continue
        if kind == "real":
            values[name] = _as_reals(np, path, name, raw, table.line_of)
        elif kind == "int":
            values[name] = _integers(np, path, name, raw, table.line_of)
        elif kind == "flag":
            values[name] = _flags(np, path, name, raw, table.line_of)

    def spread(column, fill, dtype):
        out = np.full(n, fill, dtype=dtype)
        out[index] = column
        return out

    cols = {}
    for name in header:
        if name not in _KIND and not _dataset.is_inertia_name(name):
            continue
        kind = _column_kind(name)
        fill, dtype = {"real": (np.nan, np.float64), "flag": (0, np.uint8),
                       "int": (-1, np.int32)}[kind]
        cols[name] = spread(values[name], fill, dtype)
    if "message" in header:
        cols["message"] = spread(["" if m is None else str(m) for m in table.columns["message"]],
                                 "", object)
    radii = _text_radii(np, path, header, table, values, index, n, fields, fmt)

    coords = {}
    if axes:
        strides = [int(np.prod(shape[k + 1:])) for k in range(len(shape))]
        for k, (name, count, start, stop) in enumerate(axes):
            axis = np.linspace(start, stop, count)
            if name in values and index.size:
                position = (index // strides[k]) % count
                first = np.unique(position, return_index=True)
                axis[first[0]] = values[name][first[1]]
            coords[name] = (name, axis, parameter_attrs(name))
    else:
        coords["row"] = ("row", np.arange(n, dtype=np.int64), dict(ROW_ATTRS))
        for name in param_names:
            coords[name] = ("row", spread(values[name], np.nan, np.float64),
                            parameter_attrs(name))
    variables = _dataset._variables(np, cols, dims, shape)
    _dataset._with_radii(np, variables, coords, radii, dims, shape)
    if not axes:
        variables.update(_passed_through(np, header, table, index, n, param_names))
    attrs = {"scan": definition}
    if axes:
        attrs["axes"] = list(dims)
    for name, value in fields["fixed"].items():
        attrs[name] = value
    return xr.Dataset(variables, coords=coords, attrs=attrs)


def _passed_through(np, header, table, index, n, param_names):
    """The input file's other columns (IDs, energies from another code) as
    variables on ``row``: float64 (NaN for an empty field) when every value
    is a number, else strings."""
    reserved = set(_KIND) | set(param_names) | {"index", "message", "r"}
    out = {}
    for name in header:
        if (name in reserved or (name.startswith("r_") and name[2:].isdigit())
                or _dataset.is_inertia_name(name)):
            continue
        values = list(table.columns[name])
        try:
            numbers = [math.nan if v in (None, "") else float(v) for v in values]
            column = np.full(n, np.nan)
            column[index] = numbers
        except (TypeError, ValueError):
            column = np.full(n, "", dtype=object)
            column[index] = ["" if v is None else str(v) for v in values]
        out[name] = (("row",), column,
                     {"long_name": "column %s of the input file, passed through" % name})
    return out


def _text_radii(np, path, header, table, values, index, n, fields, fmt):
    if fmt == "jsonl":
        if "r" not in header:
            return None
        rows = table.columns["r"]
        k = len(rows[0]) if len(rows) else int(fields.get("n_grid", 181))
        r = np.full((n, k), np.nan)
        for j, (row, i) in enumerate(zip(rows, index)):
            if not isinstance(row, list) or len(row) != k:
                raise ScanFileError(path, table.line_of(j), "field r must be a list of %d radii"
                                    % k)
            r[i] = _as_reals(np, path, "r", np.array(row, dtype=object),
                             lambda _: table.line_of(j))
    else:
        names = [h for h in header if h.startswith("r_") and h[2:].isdigit()]
        if not names:
            return None
        k = len(names)
        r = np.full((n, k), np.nan)
        if len(index):
            r[index] = np.column_stack([values[h] for h in names])
    theta = np.arange(k, dtype=np.float64) * (math.pi / (k - 1))
    return theta, r
