#!/bin/sh
# Runs the given command inside a throw-away PostgreSQL cluster (pg_virtualenv, from Debian's
# postgresql-common), or exits 77 (skipped) saying what is missing.
if ! command -v pg_virtualenv >/dev/null 2>&1; then
  echo "SKIPPED: pg_virtualenv not found (install postgresql-common and postgresql)" >&2
  exit 77
fi
if ! ls /usr/lib/postgresql/*/bin/postgres >/dev/null 2>&1; then
  echo "SKIPPED: no PostgreSQL server installed (install postgresql)" >&2
  exit 77
fi
# In a folder of its own (-t, even as root), so runs side by side never share one cluster.
exec pg_virtualenv -t -- "$@"
