#!/usr/bin/env python3
"""tools/openapi/jira_conformance.py against hand-made log entries, with the real documents."""

import contextlib
import io
import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "openapi"))
import jira_conformance  # noqa: E402

SITE = "/ex/jira/a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c"
JSON = {"content-type": "application/json"}


def call(method, path, query="", body=None, headers=None, **more):
    """A log entry as the sandbox keeps it; `path` is under the site's gateway root unless absolute."""
    entry = {
        "method": method,
        "path": path if path.startswith("/oauth") or path.startswith("/api/") else SITE + path,
        "query": query,
        "headers": dict(headers if headers is not None else (JSON if body is not None else {})),
        "body": body if isinstance(body, str) else (json.dumps(body) if body is not None else ""),
    }
    entry.update(more)
    return entry


def answered(status, value):
    return {"status": status, "answer": json.dumps(value)}


USER = {"accountId": "712020:3f6e", "accountType": "atlassian", "active": True, "displayName": "Robin",
        "avatarUrls": {"48x48": "https://avatars.example/r.png"}, "timeZone": "Europe/Berlin"}

# What the app sends to create an issue, and what Jira answers.
CREATE = call("POST", "/rest/api/3/issue", body={
    "fields": {
        "project": {"id": "10000"}, "issuetype": {"id": "10004"}, "summary": "Crash on save",
        "description": {"type": "doc", "version": 1, "content": [
            {"type": "paragraph", "content": [{"type": "text", "text": "Steps"}]}]},
        "labels": ["2024"], "priority": {"id": "3"}, "assignee": {"id": None},
    },
    "properties": [{"key": "quibbet.report", "value": {"reportId": "r-1"}}],
}, **answered(201, {"id": "10001", "key": "WEB-1", "self": "https://api.example/rest/api/3/issue/10001"}))

UPLOAD = call(
    "POST", "/rest/api/3/issue/WEB-1/attachments",
    headers={"content-type": "multipart/form-data; boundary=b", "x-atlassian-token": "no-check"},
    parts=[{"name": "file", "filename": "shot.png", "contentType": "image/png", "size": 2800}],
    **answered(200, [{"id": "10100", "filename": "shot.png", "size": 2800, "mimeType": "image/png",
                      "created": "2024-05-01T10:00:00.000+0000", "author": USER,
                      "content": "https://api.example/rest/api/3/attachment/content/10100"}]))


class CheckEntry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.documents = jira_conformance.Documents(jira_conformance.DEFAULT_DOCUMENTS)

    def problems(self, entry, **options):
        return jira_conformance.check_entry(self.documents, entry, **options)

    def test_conforming_calls_pass(self):
        cases = {
            "create issue, as the app sends it": CREATE,
            "attachment upload": UPLOAD,
            # /project/{projectIdOrKey} would not take startAt: the literal template must win.
            "literal segment over a template": call("GET", "/rest/api/3/project/search",
                                                    "startAt=0&maxResults=50&orderBy=key"),
            "enhanced search, the supplement's": call(
                "GET", "/rest/api/3/search/jql",
                "jql=project%20%3D%2010000&fields=summary,labels&properties=quibbet.report"
                "&maxResults=1&nextPageToken=abc&fieldsByKeys=false&reconcileIssues=10001,10002",
                **answered(200, {"issues": [{"id": "10001", "key": "WEB-1", "fields": {"summary": "s"}}],
                                 "isLast": True})),
            "a list repeated instead of comma-separated": call("GET", "/rest/api/3/search/jql",
                                                               "jql=x&fields=summary&fields=labels"),
            "agile path parameter and free-form state": call(
                "GET", "/rest/agile/1.0/board/1/sprint", "state=active,future&startAt=0"),
            "sprint move": call("POST", "/rest/agile/1.0/sprint/12/issue", body={"issues": ["WEB-1"]},
                                status=204),
            "null where the schema is nullable": call(
                "POST", "/rest/api/3/jql/sanitize", body={"queries": [{"query": "a", "accountId": None}]}),
            "a member the documents lag behind": call(
                "GET", "/rest/api/3/issuetype/project", "projectId=10000&level=0",
                **answered(200, [{"id": "10004", "name": "Bug", "untranslatedName": "Bug", "subtask": False}])),
            "an error answer without a documented body": call(
                "GET", "/rest/api/3/myself", **answered(401, {"code": 401, "message": "Unauthorized"})),
            "outside the gateway: token": call("POST", "/oauth/token", body={"grant_type": "refresh_token"}),
            "outside the gateway: sites": call("GET", "/oauth/token/accessible-resources"),
            "the product backend": call("POST", "/api/tickets/create", body={"anything": 1}),
        }
        for name, entry in cases.items():
            with self.subTest(name):
                self.assertEqual(self.problems(entry), [])

    def test_faults_are_named(self):
        cases = {
            "undocumented path": (call("GET", "/rest/api/3/issues"), "no documented path"),
            "trailing slash": (call("GET", "/rest/api/3/myself/"), "no documented path"),
            "method the path lacks": (call("PUT", "/rest/api/3/myself"), "has no PUT operation"),
            "deprecated operation": (call("GET", "/rest/api/3/priority"), "getPriorities"),
            "search the supplement deprecates": (call("GET", "/rest/api/3/search", "jql=x"), "deprecated"),
            "undeclared query parameter": (call("GET", "/rest/api/3/project/search", "pageSize=5"),
                                           "'pageSize' is not declared"),
            "integer that is not": (call("GET", "/rest/api/3/project/search", "maxResults=ten"),
                                    "maxResults='ten' is not integer"),
            "empty integer": (call("GET", "/rest/api/3/label", "startAt="), "startAt='' is not integer"),
            "boolean that is not": (call("GET", "/rest/api/3/search/jql", "jql=x&failFast=yes"),
                                    "failFast='yes' is not boolean"),
            "list item of the wrong type": (call("GET", "/rest/api/3/search/jql", "jql=x&reconcileIssues=1,a"),
                                            "'a' is not integer"),
            "scalar given twice": (call("GET", "/rest/api/3/label", "maxResults=1&maxResults=2"),
                                   "given 2 times"),
            "required query parameter missing": (call("GET", "/rest/api/3/issuetype/project", "level=0"),
                                                 "'projectId' is missing"),
            "path parameter of the wrong type": (call("GET", "/rest/agile/1.0/board/abc/sprint"),
                                                 "boardId='abc' is not integer"),
            "body member required": (call("PUT", "/rest/api/3/filter/7/owner", body={}),
                                     "'accountId' is a required property"),
            "body member of the wrong type": (
                call("POST", "/rest/api/3/issue", body={"fields": {}, "properties": [{"key": 5, "value": 1}]}),
                "$.properties[0].key: 5 is not of type 'string'"),
            "not null where not nullable": (
                call("POST", "/rest/api/3/jql/sanitize", body={"queries": [{"query": None}]}),
                "$.queries[0].query: None is not of type 'string'"),
            "body member the schema shuts out": (
                call("POST", "/rest/agile/1.0/sprint/12/issue", body={"issues": ["WEB-1"], "rank": "first"}),
                "'rank' was unexpected"),
            "body that is not JSON": (call("POST", "/rest/api/3/issue", body='{"fields":'), "does not parse"),
            "required body missing": (call("POST", "/rest/agile/1.0/sprint/12/issue"), "the body is missing"),
            "body where none is taken": (call("GET", "/rest/api/3/myself", body={}), "takes none"),
            "form body where JSON is taken": (
                call("POST", "/rest/api/3/issue", body="a=b",
                     headers={"content-type": "application/x-www-form-urlencoded"}),
                "sends application/x-www-form-urlencoded"),
            "multipart where JSON is taken": (
                dict(UPLOAD, path=SITE + "/rest/api/3/issue", status=201, answer="{}"),
                "sends multipart/form-data"),
            "answer missing a required member": (
                call("GET", "/rest/api/3/issue/createmeta/WEB/issuetypes/10004",
                     **answered(200, {"startAt": 0, "maxResults": 50, "total": 1, "fields": [
                         {"fieldId": "summary", "key": "summary", "name": "Summary", "required": True,
                          "schema": {"type": "string", "system": "summary"}}]})),
                "$.fields[0]: 'operations' is a required property"),
            "answer member of the wrong type": (dict(CREATE, **answered(201, {"id": 10001, "key": "WEB-1"})),
                                                "$.id: 10001 is not of type 'string'"),
            "answer member the documents do not know": (
                call("GET", "/rest/api/3/myself", **answered(200, dict(USER, nickname="r"))),
                "'nickname' was unexpected"),
            "success answered with another status": (dict(CREATE, status=200), "answers success with 201"),
            "answer that is not JSON": (dict(CREATE, answer="<html>"), "not JSON"),
        }
        for name, (entry, expected) in cases.items():
            with self.subTest(name):
                problems = self.problems(entry)
                self.assertTrue(any(expected in problem for problem in problems),
                                f"{expected!r} not in {problems}")

    def test_answers_the_sandbox_marks_are_not_checked(self):
        # A hang-up has no status; a canned or cut answer is the test's, not the sandbox's Jira.
        for reason in ("hang-up", "canned", "cut", "endless"):
            with self.subTest(reason):
                entry = dict(CREATE, status=200, answer="<html>", answerUnchecked=reason)
                self.assertEqual(self.problems(entry), [])
        bad_request = call("POST", "/rest/api/3/issue", body={"fields": []}, answerUnchecked="hang-up")
        self.assertTrue(self.problems(bad_request), "the request itself is still checked")

    def test_allowed_deprecated_operation(self):
        entry = call("GET", "/rest/api/3/priority", **answered(200, [{"id": "3", "name": "Medium"}]))
        self.assertEqual(self.problems(entry, allowed_deprecated={"GET /rest/api/3/priority"}), [])
        self.assertTrue(self.problems(entry, allowed_deprecated={"GET /rest/api/3/search"}))


class CommandLine(unittest.TestCase):
    def run_on(self, entries, *options):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as file:
            json.dump(entries, file)
        out = io.StringIO()
        try:
            with contextlib.redirect_stdout(out):
                status = jira_conformance.main([file.name, *options])
        finally:
            Path(file.name).unlink()
        return status, out.getvalue().splitlines()

    def test_exit_status_and_lines(self):
        self.assertEqual(self.run_on([CREATE, UPLOAD]), (0, []))
        refused = call("GET", "/rest/api/3/label", "startAt=x", status=400)
        status, lines = self.run_on([CREATE, refused, call("GET", "/rest/api/3/priority", status=200)])
        self.assertEqual(status, 1)
        self.assertEqual(lines, [
            "#1 GET /rest/api/3/label?startAt=x -> 400: query parameter startAt='x' is not integer",
            "#2 GET /rest/api/3/priority -> 200: getPriorities (GET /rest/api/3/priority) is deprecated",
        ])
        # Refusals the caller provoked on purpose are left out on request.
        self.assertEqual(self.run_on([refused], "--only-success"), (0, []))


if __name__ == "__main__":
    unittest.main()
