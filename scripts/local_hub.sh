# shellcheck shell=bash
# Sourced, not run: a stand-in for the Hub on 127.0.0.1, nginx serving files from a
# folder with the reply headers that the Hub client reads (x-repo-commit, ETag, ranges
# as nginx answers them), for a build of the program whose Hub endpoint it is
# (-DRR_HUB_ENDPOINT=http://127.0.0.1:PORT). Used by bench/download.sh and
# scripts/try-model-job.sh; needs `scripts/install-deps.sh --local-hub` (nginx, curl).
#
#   local_hub_start WORK PORT COMMIT [LOCATIONS]
#
# serves WORK/www at http://127.0.0.1:PORT, every reply with "x-repo-commit: COMMIT";
# LOCATIONS is more of nginx's server block (per-path ETag fields, say). nginx's own
# files go to WORK; local_hub_stop ends it.

local_hub_pid=

local_hub_start() {
  local work=$1 port=$2 commit=$3 locations=${4:-}
  mkdir -p "$work/nginx-tmp"
  chmod 755 "$work"  # readable by the nginx worker
  cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events {}
http {
  access_log off;
  sendfile on;
  etag off;
  client_body_temp_path $work/nginx-tmp; proxy_temp_path $work/nginx-tmp; fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp; scgi_temp_path $work/nginx-tmp;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    add_header x-repo-commit $commit always;
    $locations
  }
}
CONF
  nginx -c "$work/nginx.conf" -g 'daemon off;' &
  local_hub_pid=$!
  local _
  for _ in $(seq 50); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then return 0; fi
    sleep 0.1
  done
  echo "local_hub.sh: nginx did not answer on 127.0.0.1:$port (see $work/nginx-error.log)" >&2
  return 1
}

local_hub_stop() {
  if [ -n "$local_hub_pid" ]; then kill "$local_hub_pid" 2>/dev/null || true; fi
  local_hub_pid=
}
