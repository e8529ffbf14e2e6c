#!/usr/bin/env python3
"""Writes one ZIP archive with Python's zipfile from a JSON description.

{"zip": path, "zip64": bool, "entries": [[name, base64 data, "stored" | "deflated"], ...]}
Names are stored exactly as given (backslashes and leading slashes included).
"""
import base64
import json
import sys
import zipfile

layout = json.load(sys.stdin)
with zipfile.ZipFile(layout["zip"], "w", allowZip64=True) as archive:
    for name, data, method in layout["entries"]:
        info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED if method == "deflated" else zipfile.ZIP_STORED
        # ZipInfo turns "\" into "/" on Windows only; keep the name as written.
        info.filename = name
        with archive.open(info, "w", force_zip64=layout.get("zip64", False)) as entry:
            entry.write(base64.b64decode(data))
