// The page does no analysis of its own: it asks the native side for a package,
// paces the status line so the user can follow the steps, hands the package
// straight back to be saved and reports the outcome.

const texts = {
  en: {
    subtitle: "Prepare the work before spending Work/Codex execution.",
    openInput: "Open Onsetra Input",
    opening: "Opening Onsetra input...",
    cancelled: "Open cancelled.",
    noWork: "Work/Codex execution is not required for this input.",
    analyzing: "Analyzing input and current state...",
    reducing: "Reducing scope and determining work strategy...",
    ready: "Onsetra package ready.",
    saved: "Onsetra package saved successfully.",
    saveCancelled: "Package ready. Save cancelled.",
    failed: "Onsetra failed:",
  },
  es: {
    subtitle: "Prepara el trabajo antes de gastar ejecución de Work/Codex.",
    openInput: "Abrir entrada Onsetra",
    opening: "Abriendo entrada Onsetra...",
    cancelled: "Apertura cancelada.",
    noWork: "La ejecución de Work/Codex no es necesaria para esta entrada.",
    analyzing: "Analizando la entrada y el estado actual...",
    reducing: "Reduciendo el alcance y determinando la estrategia de trabajo...",
    ready: "Paquete Onsetra listo.",
    saved: "Paquete Onsetra guardado correctamente.",
    saveCancelled: "Paquete listo. Guardado cancelado.",
    failed: "Onsetra falló:",
  },
};

// The shell injects its bridge before any page script runs; it is read once.
// Without it the page still loads, and a run fails through the normal path.
const invoke = takeInvoke(window.onsetraBridge);

let language = "en";
let elements;

function takeInvoke(bridge) {
  if (bridge && typeof bridge.invoke === "function") {
    return bridge.invoke.bind(bridge);
  }
  return () =>
    Promise.reject("The Onsetra command bridge is not available (window.onsetraBridge is missing).");
}

function t(key) {
  return texts[language][key];
}

function show(key) {
  elements.status.textContent = t(key);
}

function pause(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function applyLanguage() {
  document.documentElement.setAttribute("lang", language);
  elements.subtitle.textContent = t("subtitle");
  elements.run.textContent = t("openInput");
  elements.status.textContent = "";
  elements.langEn.classList.toggle("active", language === "en");
  elements.langEs.classList.toggle("active", language === "es");
}

function setButtonsEnabled(enabled) {
  for (const button of [elements.run, elements.langEn, elements.langEs]) {
    button.disabled = !enabled;
  }
}

async function run() {
  setButtonsEnabled(false);
  show("opening");
  try {
    const answer = await invoke("run_onsetra_file");
    if (answer === "CANCELLED") {
      show("cancelled");
      return;
    }
    if (answer === "NO_WORK_REQUIRED") {
      show("noWork");
      return;
    }
    // The native work is already done; these steps only pace the display.
    show("analyzing");
    await pause(1500);
    show("reducing");
    await pause(1500);
    show("ready");
    await pause(1200);
    const saveAnswer = await invoke("save_onsetra_package", { xml: answer });
    if (saveAnswer === "PACKAGE_SAVED") {
      show("saved");
    } else if (saveAnswer === "SAVE_CANCELLED") {
      show("saveCancelled");
    }
  } catch (error) {
    console.error("Onsetra processing failed:", error);
    elements.status.textContent = `${t("failed")} ${String(error)}`;
  } finally {
    setButtonsEnabled(true);
  }
}

function start() {
  elements = {
    subtitle: document.getElementById("subtitle"),
    run: document.getElementById("run-onsetra"),
    status: document.getElementById("status"),
    langEn: document.getElementById("lang-en"),
    langEs: document.getElementById("lang-es"),
  };
  elements.langEn.addEventListener("click", () => {
    language = "en";
    applyLanguage();
  });
  elements.langEs.addEventListener("click", () => {
    language = "es";
    applyLanguage();
  });
  elements.run.addEventListener("click", run);
  applyLanguage();
}

if (document.readyState === "loading") {
  document.addEventListener("DOMContentLoaded", start);
} else {
  start();
}
