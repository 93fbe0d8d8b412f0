#!/bin/sh
# A build that runs but never shows a window.
exec sleep 3600
