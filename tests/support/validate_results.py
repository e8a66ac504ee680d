#!/usr/bin/env python3
"""Checks result files against the result schema.

Usage: validate_results.py SCHEMA FILE...
Prints each file that is not valid with the reason; exits 1 when any is not.
"""
import json
import sys

import jsonschema


def main(argv):
    schema = json.load(open(argv[1], encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    bad = 0
    for path in argv[2:]:
        try:
            document = json.load(open(path, encoding="utf-8"))
        except (OSError, ValueError) as error:
            print(f"{path}: not JSON: {error}")
            bad += 1
            continue
        for error in validator.iter_errors(document):
            print(f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
