"""The compiled-in settings of the build under test, read from <build>/local_settings.json."""

import json
import os
import urllib.parse


def load(path=None):
    path = path or os.environ["TEVLORA_SETTINGS"]
    with open(path) as f:
        settings = json.load(f)
    admin = urllib.parse.urlsplit(settings["admin_url"])
    host, _, port = settings["update_host"].partition(":")
    settings["admin_port"] = admin.port
    settings["update_hostname"] = host
    settings["update_port"] = int(port or 443)
    return settings
