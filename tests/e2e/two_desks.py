#!/usr/bin/python3
"""Two desks on one register on a server: what one adds is in the other's
grid within a second, without a click. The server is the tests'
throwaway one (the file that VELMORA_TEST_SERVER names); the register is a
database of its own on it."""

import os
import shutil
import subprocess
import time

import velmora_session as session
from velmora_session import Velmora, check, find, frame, press, shot

VELMORA, WORKDIR, _ = session.begin("velmora-e2e-desks-")

info = dict(line.split("=", 1) for line in open(os.environ["VELMORA_TEST_SERVER"]).read().split())
database = "e2e%d" % os.getpid()
maintenance = f"postgresql:///postgres?host={info['PG_SOCKET']}&user={info['PG_USER']}"
subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", maintenance, "-c",
                f"CREATE DATABASE {database}"], check=True)
uri = f"postgresql:///{database}?host={info['PG_SOCKET']}&user={info['PG_USER']}"

desks = []
try:
    for name in ("poste-a", "poste-b"):
        folder = os.path.join(WORKDIR, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "tenant.conf"), "w") as conf:
            conf.write(f"SERVER_TENANT {uri}\n")
        desks.append(Velmora(VELMORA, folder))
    a, b = desks
    # On the bus once the window is up: the start's last line says so.
    for desk in desks:
        desk.wait_line("Initialisation des donnees : 0")
    app_a, app_b = a.application(), b.application()
    grid_a, grid_b = frame(app_a, "Velmora"), frame(app_b, "Velmora")
    check(any("serveur" in (node.name or "") for node in session.find_all(grid_b, "label")),
          "the window says it shows the register of a server")

    session.choose(app_a, "Locataires", "Ajouter Locataire")
    add_a = frame(app_a, "Ajout Locataire")
    session.type_into(add_a, "Nom de la societe", "Cordonnerie Martin")
    start = time.time()
    press(find(add_a, "push button", "Enregistrer"))
    seen = find(grid_b, "push button", "Cordonnerie Martin", timeout=3, required=False)
    waited = time.time() - start
    shot("two-desks-live")
    check(seen is not None, "A's new tenant is in B's grid, without a click")
    # press() itself waits 0.2 s after the click.
    check(waited < 1.2, f"within a second ({waited:.2f} s)")
    rows = subprocess.run(["psql", "-At", uri, "-c",
                           "SELECT count(*) FROM customer WHERE companyname = 'Cordonnerie Martin'"],
                          capture_output=True, text=True, check=True).stdout.strip()
    check(rows == "1", "the server holds the tenant once")

    for velmora, app in ((a, app_a), (b, app_b)):
        check(velmora.quit(app) == 0, "each desk ends with status 0")
finally:
    for velmora in desks:
        if velmora.process.poll() is None:
            velmora.process.kill()
    subprocess.run(["psql", "-q", maintenance, "-c",
                    f"DROP DATABASE IF EXISTS {database} WITH (FORCE)"], check=False)
    shutil.rmtree(WORKDIR, ignore_errors=True)
print("two desks passed")
