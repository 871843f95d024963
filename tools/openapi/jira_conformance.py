#!/usr/bin/env python3
"""Checks what went over the wire to Jira against Atlassian's OpenAPI documents.

Reads a quibbet-sandbox request log (the array GET /__control/requests answers)
and prints one line for every call Jira Cloud would not know or take as sent:
an undocumented path or method, a deprecated operation, a query parameter Jira
does not declare or cannot parse, a JSON body outside the documented request
schema, a multipart body where none is taken, and an answer from the sandbox
outside the documented response schema. Exit status 0 when there is nothing
to say, 1 otherwise.

    jira_conformance.py LOG.json [--only-success] [--allow-deprecated "GET /rest/api/3/priority"]

The documents are the ones in tests/fixtures/jira-openapi (see its README);
--documents points elsewhere. Needs python3-jsonschema (4.10 on Debian 12).
"""

import argparse
import copy
import json
import re
import sys
import urllib.parse
from pathlib import Path

import jsonschema

DEFAULT_DOCUMENTS = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "jira-openapi"

# Each document covers its own paths under the gateway's /ex/jira/<cloudId>/;
# the supplement is laid over the platform one (it adds what that one predates,
# and its $refs point into it).
DOCUMENTS = ("platform.v3.json", "software.v3.json")
SUPPLEMENT = ("supplement.json", "platform.v3.json")

GATEWAY_PREFIX = re.compile(r"^/ex/jira/[^/]+(/.*)$")
METHODS = ("get", "put", "post", "delete", "patch", "head", "options")

# Members real Jira sends in objects whose documented schema says
# additionalProperties: false, because the documents lag behind the service.
# Keyed by component schema name; each list stays short and says where we saw it.
KNOWN_EXTRA_MEMBERS = {
    # Issue types, e.g. from GET /rest/api/3/issuetype/project: the name before translation.
    "IssueTypeDetails": ["untranslatedName"],
}

# A body far from its schema fails in many places at once; the first few say
# what is wrong, the rest would bury the other calls' lines.
MAX_ERRORS_PER_BODY = 5


# ---------------------------------------------------------------------------
# Loading the documents


def _merge(base, overlay):
    """Lays `overlay` over `base` in place: objects merge, anything else replaces."""
    for key, value in overlay.items():
        if isinstance(value, dict) and isinstance(base.get(key), dict):
            _merge(base[key], value)
        else:
            base[key] = copy.deepcopy(value)


def _as_json_schema(node):
    """OpenAPI 3.0 schemas as plain JSON Schema (draft 7) reads them.

    The one keyword that changes meaning is `nullable`: JSON Schema has no such
    thing, so a nullable schema is made to accept null itself. Everything else
    OpenAPI adds (readOnly, format, xml, example, discriminator) is an
    annotation draft 7 ignores, which is what we want.
    """
    if isinstance(node, list):
        return [_as_json_schema(item) for item in node]
    if not isinstance(node, dict):
        return node
    schema = {key: _as_json_schema(value) for key, value in node.items()}
    if schema.get("nullable") is True:
        del schema["nullable"]
        combined = any(key in schema for key in ("$ref", "allOf", "anyOf", "oneOf"))
        if "type" in schema and not combined:
            types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
            schema["type"] = types + ["null"]
            if "enum" in schema and None not in schema["enum"]:
                schema["enum"] = schema["enum"] + [None]
        else:
            schema = {"anyOf": [{"type": "null"}, schema]}
    return schema


def _allow_known_extras(document):
    for name, members in KNOWN_EXTRA_MEMBERS.items():
        schema = document.get("components", {}).get("schemas", {}).get(name)
        if schema is None:
            continue
        for member in members:
            schema.setdefault("properties", {}).setdefault(member, {})


class Operation:
    """One documented method of one path template, with what checking it needs."""

    def __init__(self, method, template, item, operation, document):
        self.method = method.upper()
        self.template = template
        self.operation = operation
        self.document = document
        self.name = operation.get("operationId", f"{self.method} {template}")
        self.deprecated = operation.get("deprecated", False) is True
        # Parameters of the path item apply to each of its operations; the
        # operation's own win when both name the same one.
        parameters = {}
        for parameter in item.get("parameters", []) + operation.get("parameters", []):
            parameters[(parameter["in"], parameter["name"])] = parameter
        self.query = {name: p for (where, name), p in parameters.items() if where == "query"}
        self.path = {name: p for (where, name), p in parameters.items() if where == "path"}
        self.request_body = operation.get("requestBody")
        self.responses = operation.get("responses", {})

    def validator(self, schema):
        # The whole document's components ride along as the root, so that
        # "#/components/schemas/..." resolves the same way with jsonschema 4.10
        # (RefResolver) and later versions (referencing), with no resolver of our own.
        root = {"components": self.document.get("components", {}), "allOf": [schema]}
        return jsonschema.Draft7Validator(root)


class Documents:
    """Atlassian's documents with our supplement, read once, and the operation each call is."""

    def __init__(self, folder):
        folder = Path(folder)
        loaded = {}
        for name in DOCUMENTS:
            with open(folder / name, encoding="utf-8") as file:
                loaded[name] = json.load(file)
        supplement, target = SUPPLEMENT
        with open(folder / supplement, encoding="utf-8") as file:
            _merge(loaded[target], {k: v for k, v in json.load(file).items() if k in ("paths", "components")})

        # (template split into segments, template, {METHOD: Operation})
        self.templates = []
        for document in loaded.values():
            document = _as_json_schema(document)
            _allow_known_extras(document)
            for template, item in document.get("paths", {}).items():
                operations = {
                    method.upper(): Operation(method, template, item, operation, document)
                    for method, operation in item.items()
                    if method in METHODS
                }
                self.templates.append((template[1:].split("/"), template, operations))

    def find(self, path):
        """(template, {METHOD: Operation}, path parameters) for `path`, or (None, {}, {}).

        Like Jira's router, a literal segment beats a {parameter} in the same
        place, the earliest difference deciding: /issue/createmeta/{p}/issuetypes/{t}
        wins over /issue/{issueIdOrKey}/... for /issue/createmeta/WEB/issuetypes/1.
        """
        # Only the leading slash goes: "/myself/" is not "/myself" to us.
        segments = [urllib.parse.unquote(s) for s in path[1:].split("/")]
        best = None
        for template_segments, template, operations in self.templates:
            if len(template_segments) != len(segments):
                continue
            rank = []
            params = {}
            for literal, actual in zip(template_segments, segments):
                if literal.startswith("{") and literal.endswith("}"):
                    if not actual:
                        break
                    params[literal[1:-1]] = actual
                    rank.append(1)
                elif literal == actual:
                    rank.append(0)
                else:
                    break
            else:
                if best is None or rank < best[0]:
                    best = (rank, template, operations, params)
        if best is None:
            return None, {}, {}
        return best[1], best[2], best[3]


# ---------------------------------------------------------------------------
# Checking one call


def _parses_as(text, schema):
    """Whether a query or path value (already percent-decoded) reads as `schema`'s type."""
    kind = schema.get("type", "string")
    if kind == "integer":
        return re.fullmatch(r"-?\d+", text) is not None
    if kind == "number":
        return re.fullmatch(r"-?\d+(\.\d+)?([eE][-+]?\d+)?", text) is not None
    if kind == "boolean":
        # Jira takes true and false in any case; anything else is refused or
        # read as false, neither of which the caller meant.
        return text.lower() in ("true", "false")
    if kind == "string" and "enum" in schema:
        return text in schema["enum"]
    # Plain strings, and the agile document's Set<String> parameters that it
    # renders as free-form "object": any text is taken.
    return True


def _check_query(operation, query):
    problems = []
    given = {}
    for name, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
        given.setdefault(name, []).append(value)
    for name, values in given.items():
        parameter = operation.query.get(name)
        if parameter is None:
            problems.append(f"query parameter {name!r} is not declared")
            continue
        schema = parameter.get("schema", {})
        if schema.get("type") == "array":
            # Jira takes lists both repeated (form, explode) and comma-separated.
            items = [item for value in values for item in value.split(",")]
            bad = [item for item in items if not _parses_as(item, schema.get("items", {}))]
            if bad:
                problems.append(f"query parameter {name}={values!r}: {bad[0]!r} is not "
                                f"{schema.get('items', {}).get('type', 'string')}")
            continue
        if len(values) > 1:
            problems.append(f"query parameter {name} is given {len(values)} times but is not a list")
        for value in values:
            if not _parses_as(value, schema):
                expected = "one of " + ", ".join(map(str, schema["enum"])) if "enum" in schema else schema.get("type")
                problems.append(f"query parameter {name}={value!r} is not {expected}")
    for name, parameter in operation.query.items():
        if parameter.get("required") and name not in given:
            problems.append(f"required query parameter {name!r} is missing")
    return problems


def _check_path(operation, params):
    problems = []
    for name, value in params.items():
        schema = operation.path.get(name, {}).get("schema", {})
        if not _parses_as(value, schema):
            problems.append(f"path parameter {name}={value!r} is not {schema.get('type')}")
    return problems


def _schema_errors(operation, schema, value, what):
    """Readable lines for where `value` leaves `schema`, at most a few of them."""
    errors = sorted(operation.validator(schema).iter_errors(value), key=lambda e: list(e.absolute_path))
    lines = []
    for error in errors[:MAX_ERRORS_PER_BODY]:
        # anyOf/oneOf failures say little themselves; the closest branch says more.
        if error.context:
            error = jsonschema.exceptions.best_match(error.context)
        where = "".join(f"[{p}]" if isinstance(p, int) else f".{p}" for p in error.absolute_path)
        message = error.message if len(error.message) < 200 else error.message[:200] + "..."
        lines.append(f"{what} at ${where}: {message}")
    if len(errors) > MAX_ERRORS_PER_BODY:
        lines.append(f"{what}: {len(errors) - MAX_ERRORS_PER_BODY} more problems")
    return lines


def _media_type(value):
    return value.split(";", 1)[0].strip().lower()


def _check_request_body(operation, entry):
    content_type = _media_type(entry.get("headers", {}).get("content-type", ""))
    body = entry.get("body", "")
    multipart = "parts" in entry or content_type == "multipart/form-data"
    declared = (operation.request_body or {}).get("content", {})
    if not body and not multipart:
        if operation.request_body and operation.request_body.get("required"):
            return [f"the body is missing; it takes {', '.join(declared)}"]
        return []
    if operation.request_body is None:
        return [f"sends a body ({content_type or 'no Content-Type'}), but the operation takes none"]
    if multipart:
        if "multipart/form-data" not in declared:
            return [f"sends multipart/form-data, but the operation takes {', '.join(declared)}"]
        return []
    if content_type != "application/json":
        if content_type not in declared and "*/*" not in declared:
            return [f"sends {content_type or 'a body without a Content-Type'}, "
                    f"but the operation takes {', '.join(declared)}"]
        return []
    if "application/json" not in declared:
        return [f"sends application/json, but the operation takes {', '.join(declared)}"]
    try:
        value = json.loads(body)
    except ValueError as error:
        return [f"the JSON body does not parse: {error}"]
    schema = declared["application/json"].get("schema")
    return _schema_errors(operation, schema, value, "body") if schema else []


def _documented_response(operation, status):
    for key in (str(status), f"{str(status)[0]}XX", "default"):
        if key in operation.responses:
            return operation.responses[key]
    return None


def _check_answer(operation, entry):
    # Hang-ups, cut answers, endless ones and a test's canned answers say
    # nothing about how the sandbox plays Jira; the sandbox marks them.
    if "status" not in entry or "answerUnchecked" in entry:
        return []
    status = entry["status"]
    response = _documented_response(operation, status)
    if response is None:
        successes = [code for code in operation.responses if code.startswith("2")]
        if 200 <= status < 300 and successes:
            return [f"answered {status}, but the operation answers success with {', '.join(successes)}"]
        return []
    content = response.get("content", {})
    media = content.get("application/json") or content.get("*/*")
    if media is None or "schema" not in media or "answer" not in entry:
        return []
    try:
        value = json.loads(entry["answer"])
    except ValueError as error:
        return [f"the {status} answer is not JSON: {error}"]
    return _schema_errors(operation, media["schema"], value, f"{status} answer")


def check_entry(documents, entry, allowed_deprecated=()):
    """Problems with one logged call, each a line of text; none for calls outside Jira's documents."""
    match = GATEWAY_PREFIX.match(entry.get("path", ""))
    if not match:
        return []  # the OAuth endpoints, the product backend and the like
    path = match.group(1)
    method = entry.get("method", "").upper()
    template, operations, params = documents.find(path)
    if template is None:
        return ["no documented path matches"]
    operation = operations.get(method)
    if operation is None:
        return [f"{template} has no {method} operation (it has {', '.join(sorted(operations)) or 'none'})"]
    problems = []
    if operation.deprecated and f"{method} {template}" not in allowed_deprecated:
        problems.append(f"{operation.name} ({method} {template}) is deprecated")
    problems += _check_path(operation, params)
    problems += _check_query(operation, entry.get("query", ""))
    problems += _check_request_body(operation, entry)
    problems += _check_answer(operation, entry)
    return problems


def check_log(documents, entries, only_success=False, allowed_deprecated=()):
    """(index, entry, problem) for every problem in the log, in log order."""
    found = []
    for index, entry in enumerate(entries):
        if only_success and not 200 <= entry.get("status", 0) < 300:
            continue
        for problem in check_entry(documents, entry, allowed_deprecated):
            found.append((index, entry, problem))
    return found


def describe(index, entry, problem):
    match = GATEWAY_PREFIX.match(entry.get("path", ""))
    path = match.group(1) if match else entry.get("path", "")
    query = entry.get("query", "")
    status = f" -> {entry['status']}" if "status" in entry else ""
    return f"#{index} {entry.get('method')} {path}{'?' + query if query else ''}{status}: {problem}"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("log", help="the request log as JSON (an array), or - for standard input")
    parser.add_argument("--documents", default=str(DEFAULT_DOCUMENTS),
                        help="the folder holding the OpenAPI documents (default: %(default)s)")
    parser.add_argument("--only-success", action="store_true",
                        help="check only calls answered with 2xx (tests that send refused calls on purpose)")
    parser.add_argument("--allow-deprecated", action="append", default=[], metavar="'METHOD TEMPLATE'",
                        help="a deprecated operation not to report, e.g. 'GET /rest/api/3/priority'")
    args = parser.parse_args(argv)

    if args.log == "-":
        entries = json.load(sys.stdin)
    else:
        with open(args.log, encoding="utf-8") as file:
            entries = json.load(file)
    if not isinstance(entries, list):
        parser.error("the log must be a JSON array of requests")

    documents = Documents(args.documents)
    problems = check_log(documents, entries, args.only_success, set(args.allow_deprecated))
    for index, entry, problem in problems:
        print(describe(index, entry, problem))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
