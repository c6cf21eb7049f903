/*
 * Sets up one engine in place by joining its members through their addresses, and gives its two
 * stores back on release. The order follows who points at whom: clock, tracker, stores, event
 * sink, inputs and builders, then the controllers over the builders.
 */
#include "nmea/translate/TranslationEngine.h"

namespace Pelorvane {

void translationEngineInit(TranslationEngine* e, const TranslationEngineSetup& setup) {
  e->pgns = setup.pgns;
  e->sentences = setup.sentences;
  clockInit(&e->clock, setup.clock, setup.clockContext);
  e->dateChanged = 0;
  trackerInit(&e->tracker, &e->dateChanged, &e->clock);

  for (ReposStore_s* store : {&e->n2kValues, &e->n183Values}) {
    *store = ReposStore_s{};
    // These pointers are set after the assignment above, which resets the whole store and would
    // wipe them.
    store->clock = &e->clock;
    store->tracker = &e->tracker;
    reposReset(store);
  }
  reposSizeForN2k(&e->n2kValues);
  reposInit(&e->n2kValues, kSideN2k);
  reposSizeFromSentences(&e->n183Values, &e->sentences, setup.instanceKinds,
                         setup.instanceKindStride);
  reposInit(&e->n183Values, kSideN183);

  sinkInit(&e->events, &e->tracker, &e->clock);
  n183InputInit(&e->n183Input, &e->n183Values, &e->sentences, &e->events);
  n2kInputInit(&e->n2kInput, &e->n2kValues, &e->pgns, &e->events);
  sentenceBuilderInit(&e->sentenceBuilder, &e->n2kValues, &e->sentences, &e->events, &e->clock);
  e->sentenceBuilder.emit = setup.emitSentence;
  e->sentenceBuilder.emitContext = setup.emitContext;
  pgnBuilderInit(&e->pgnBuilder, &e->n183Values, &e->pgns, &e->events, &e->clock);
  e->pgnBuilder.emit = setup.emitPgn;
  e->pgnBuilder.emitContext = setup.emitContext;
  // The sides cross here: events from NMEA 2000 input drive the sentence builder and those from
  // NMEA 0183 input the PGN builder, matching the store each builder was given.
  e->events.handler[kSideN2k] = FieldEventHandler{dispatchN2kFieldEvent, &e->sentenceBuilder};
  e->events.handler[kSideN183] = FieldEventHandler{pgnBuilderOnEvent, &e->pgnBuilder};
  n183ControllerInit(&e->n183Controller, &e->sentenceBuilder);
  n2kControllerInit(&e->n2kController, &e->pgnBuilder);
}

void translationEngineRelease(TranslationEngine* e) {
  reposRelease(&e->n2kValues);
  reposRelease(&e->n183Values);
}

}  // namespace Pelorvane
